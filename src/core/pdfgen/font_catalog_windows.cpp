// The installed fonts on Windows: the system's fonts folder, then the current user's own.
#include "pdfgen/font_catalog.h"

#include <windows.h>

#include <algorithm>

namespace lumora {

namespace {

std::string Utf8(const wchar_t *text, std::size_t size) {
  if (size == 0) {
    return {};
  }
  const int wideSize = static_cast<int>(size);
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, wideSize, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(std::max(length, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, wideSize, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

// <Windows folder>\Fonts, where every user's fonts are installed.
std::string SystemFontsFolder() {
  std::wstring folder(MAX_PATH, L'\0');
  UINT length = GetWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  if (length >= folder.size()) {
    folder.resize(length);
    length = GetWindowsDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
  }
  if (length == 0 || length >= folder.size()) {
    return {};
  }
  return Utf8(folder.data(), length) + "\\Fonts";
}

// %LOCALAPPDATA%\Microsoft\Windows\Fonts, where fonts installed for one user go (Windows 10 1809
// and later).
std::string UserFontsFolder() {
  const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  if (size == 0) {
    return {};
  }
  std::wstring folder(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", folder.data(), size);
  if (length == 0 || length >= size) {
    return {};
  }
  return Utf8(folder.data(), length) + "\\Microsoft\\Windows\\Fonts";
}

} // namespace

// Arial covers Latin, Greek, Cyrillic, Hebrew and Arabic, Segoe UI much the same with more
// symbols; Microsoft YaHei covers Han (and Kana), MS Gothic Japanese, Malgun Gothic Hangul.
std::unique_ptr<FontCatalog> InstalledFonts() {
  std::vector<std::string> folders;
  for (std::string folder : {SystemFontsFolder(), UserFontsFolder()}) {
    if (!folder.empty()) {
      folders.push_back(std::move(folder));
    }
  }
  return FontsInFolders(std::move(folders),
                        {"Arial", "Segoe UI", "Microsoft YaHei", "MS Gothic", "Malgun Gothic"});
}

} // namespace lumora

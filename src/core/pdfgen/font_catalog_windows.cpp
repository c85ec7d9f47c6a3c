// The installed fonts on Windows: the system's fonts folder, then the current user's own.
#include "pdfgen/font_catalog.h"

#include "common/utf16_windows.h"

#include <windows.h>

namespace lumora {

namespace {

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

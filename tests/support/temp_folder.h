// A fresh temporary folder per test, removed with everything in it afterwards; and the byte-level
// file helpers the tests share. Paths are UTF-8 strings as in the engine: FsPath turns one into a
// std::filesystem::path that names the same file on Windows too (where a path from a narrow
// string would be read in the ANSI code page).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// <windows.h> renames DeleteFile to DeleteFileW; the engine's function of that name stays.
#undef DeleteFile
#endif

namespace lumora::testing {

// The std::filesystem path of a UTF-8 path. On Windows "/" becomes "\" and an absolute path gets
// the "\\?\" form, so that paths past 260 characters work as they do in the engine.
inline std::filesystem::path FsPath(const std::string &utf8) {
  std::u8string text(utf8.begin(), utf8.end());
#ifdef _WIN32
  for (char8_t &c : text) {
    if (c == u8'/') {
      c = u8'\\';
    }
  }
  if (text.size() >= 3 && text[1] == u8':' && text[2] == u8'\\') {
    text = u8"\\\\?\\" + text;
  }
#endif
  return std::filesystem::path(text);
}

// The UTF-8 text of a std::filesystem path (the "\\?\" form of FsPath taken off again).
inline std::string Utf8(const std::filesystem::path &path) {
  const std::u8string text = path.u8string();
  std::string utf8(text.begin(), text.end());
#ifdef _WIN32
  if (utf8.rfind("\\\\?\\", 0) == 0 && utf8.size() >= 6 && utf8[5] == ':') {
    utf8.erase(0, 4);
  }
#endif
  return utf8;
}

#ifdef _WIN32
// Removes a folder tree through the wide calls and the "\\?\" form: std::filesystem of MinGW lists
// folders with a 260-character limit, so it cannot remove the long paths some tests write. The
// read-only attribute is cleared first, as the test may have set it.
inline void RemoveTree(const std::wstring &folder) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") {
        continue;
      }
      const std::wstring path = folder + L"\\" + name;
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
          (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        RemoveTree(path);
      } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveDirectoryW(path.c_str());
      } else {
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryW(folder.c_str());
}
#endif

class TempFolder {
public:
  TempFolder() {
    // A random part and a per-process counter: unique among the test programs that run at once.
    static std::atomic<unsigned> counter{0};
    static const unsigned seed = std::random_device{}();
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::mt19937 random(seed + counter++);
      const std::string name = "lumora-test-" + std::to_string(random() % 1000000000u) + "-" +
                               std::to_string(counter.load());
      const std::filesystem::path candidate = base / name;
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        path_ = Utf8(candidate);
        while (path_.size() > 1 && (path_.back() == '/' || path_.back() == '\\')) {
          path_.pop_back();
        }
        return;
      }
    }
    throw std::runtime_error("cannot create a temporary folder in " + Utf8(base));
  }
  ~TempFolder() {
#ifdef _WIN32
    RemoveTree(FsPath(path_).wstring());
#else
    std::error_code ec;
    // Give back write permission that a test may have taken away, so that removal succeeds.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
      }
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
#endif
  }
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;

  // The folder's path without a trailing separator.
  const std::string &Path() const {
    return path_;
  }
  std::string operator/(const std::string &name) const {
    return path_ + kSeparator + name;
  }

private:
#ifdef _WIN32
  static constexpr const char *kSeparator = "\\";
#else
  static constexpr const char *kSeparator = "/";
#endif
  std::string path_;
};

inline void WriteBytes(const std::string &path, const std::string &bytes) {
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ReadBytes(const std::string &path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace lumora::testing

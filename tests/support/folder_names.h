// The names a folder holds, for checking what a run left behind.
#pragma once

#include "support/temp_folder.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace lumora::testing {

// Names in the folder, sorted; empty when it cannot be listed (missing, not a folder, no rights).
inline std::vector<std::string> FolderNames(const std::string &folder) {
  std::vector<std::string> names;
#ifdef _WIN32
  // Through the wide calls: the MinGW std::filesystem listing fails on paths past 260 characters.
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((FsPath(folder).wstring() + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") {
        names.push_back(Utf8(std::filesystem::path(name)));
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
#else
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(FsPath(folder), ec);
       it != std::filesystem::directory_iterator(); it.increment(ec)) {
    names.push_back(Utf8(it->path().filename()));
  }
#endif
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace lumora::testing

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
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(FsPath(folder), ec);
       it != std::filesystem::directory_iterator(); it.increment(ec)) {
    names.push_back(Utf8(it->path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace lumora::testing

// The path rules of Windows (see paths_system.h).
#include "common/paths.h"
#include "common/paths_system.h"

#include <algorithm>

namespace lumora {

bool IsPathSeparator(char c) {
  return c == '/' || c == '\\';
}

bool IsAbsolutePath(std::string_view path) {
  return path.size() >= 2 && path[1] == ':';
}

bool IsDriveRoot(std::string_view path) {
  // The sizes are tested first, so that neither index reads past the end.
  return (path.size() == 2 || (path.size() == 3 && IsPathSeparator(path[2]))) && path[1] == ':';
}

bool IsHiddenName(std::string_view /*name*/) {
  return false;
}

std::size_t NameUnits(const Utf8Char &c) {
  return c.code >= 0x10000 ? 2u : 1u; // beyond U+FFFF: a surrogate pair
}

bool IsPathDelimiter(char c) {
  return IsPathSeparator(c) || c == ':';
}

std::size_t RootLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') {
    return path.size() >= 3 && IsPathSeparator(path[2]) ? 3 : 2;
  }
  if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
    // A network path: its root is the server and the share, which ".." never leaves.
    const auto server = std::find_if(path.begin() + 2, path.end(), IsPathSeparator);
    // A server with no share after it is all root, so NormalizePath finds no parts that ".." could
    // remove.
    if (server == path.end()) {
      return path.size();
    }
    const auto share = std::find_if(server + 1, path.end(), IsPathSeparator);
    // The separator after the share belongs to the root: for "\\server\share\x" it stands at index
    // 14 and the length is 15.
    return share == path.end() ? path.size() : static_cast<std::size_t>(share - path.begin()) + 1;
  }
  return !path.empty() && IsPathSeparator(path[0]) ? 1 : 0;
}

std::string OnCurrentRoot(std::string_view path, std::string_view currentFolder) {
  std::string_view drive = currentFolder.substr(0, RootLength(currentFolder));
  // `path` brings its own leading separator, so the root gives up its last one: "C:\" and "\Pics"
  // join to "C:\Pics". A share's root is shortened in the same way.
  while (!drive.empty() && IsPathSeparator(drive.back())) {
    drive.remove_suffix(1);
  }
  return std::string(drive) + std::string(path);
}

std::string NormalRoot(std::string root) {
  std::replace(root.begin(), root.end(), '/', '\\');
  // NormalizePath puts no separator between the root and the first part, so the root must end in
  // one.
  if (!root.empty() && root.back() != '\\') {
    root += '\\';
  }
  return root;
}

} // namespace lumora

// The path rules of POSIX systems (see paths_system.h).
#include "common/paths.h"
#include "common/paths_system.h"

namespace lumora {

bool IsPathSeparator(char c) {
  return c == '/';
}

bool IsAbsolutePath(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

bool IsDriveRoot(std::string_view /*path*/) {
  // This lets WithoutTrailingSeparator stop on its size test alone.
  return false;
}

bool IsHiddenName(std::string_view name) {
  return !name.empty() && name.front() == '.';
}

std::size_t NameUnits(const Utf8Char &c) {
  return c.length;
}

bool IsPathDelimiter(char c) {
  return IsPathSeparator(c);
}

std::size_t RootLength(std::string_view path) {
  // Only the first separator is root; NormalizePath drops further ones as empty parts, so "//a"
  // gives "/a".
  return !path.empty() && IsPathSeparator(path[0]) ? 1 : 0;
}

std::string OnCurrentRoot(std::string_view path, std::string_view /*currentFolder*/) {
  // Each absolute path comes here, its root length being 1, and is already complete.
  return std::string(path);
}

std::string NormalRoot(std::string root) {
  return root;
}

} // namespace lumora

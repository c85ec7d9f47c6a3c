// Path text rules (see the header).
#include "common/paths.h"

#include "common/display_text.h"

#include <algorithm>
#include <vector>

namespace lumora {

bool IsPathSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

bool IsAbsolutePath(std::string_view path) {
#ifdef _WIN32
  return path.size() >= 2 && path[1] == ':';
#else
  return !path.empty() && path.front() == '/';
#endif
}

bool IsDriveRoot(std::string_view path) {
#ifdef _WIN32
  return (path.size() == 2 || (path.size() == 3 && IsPathSeparator(path[2]))) && path[1] == ':';
#else
  (void)path;
  return false;
#endif
}

bool IsHiddenName(std::string_view name) {
#ifdef _WIN32
  (void)name;
  return false;
#else
  return !name.empty() && name.front() == '.';
#endif
}

namespace {

// The length of the character at the start of `text` in bytes, and in the units NameLength
// counts.
struct NameCharacter {
  std::size_t bytes = 0;
  std::size_t units = 0;
};

NameCharacter FirstNameCharacter(std::string_view text) {
  const Utf8Char c = DecodeUtf8Char(text);
  if (c.length == 0) {
    return {1, 1};
  }
#ifdef _WIN32
  return {c.length, c.code >= 0x10000 ? 2u : 1u}; // beyond U+FFFF: a surrogate pair
#else
  return {c.length, c.length};
#endif
}

} // namespace

std::size_t NameLength(std::string_view name) {
#ifdef _WIN32
  std::size_t units = 0;
  for (std::size_t at = 0; at < name.size();) {
    const NameCharacter c = FirstNameCharacter(name.substr(at));
    at += c.bytes;
    units += c.units;
  }
  return units;
#else
  return name.size();
#endif
}

std::string_view NameStart(std::string_view name, std::size_t length) {
  std::size_t at = 0;
  std::size_t units = 0;
  while (at < name.size()) {
    const NameCharacter c = FirstNameCharacter(name.substr(at));
    if (units + c.units > length) {
      break;
    }
    at += c.bytes;
    units += c.units;
  }
  return name.substr(0, at);
}

std::string AppendSeparator(std::string_view folder) {
  std::string result(folder);
  if (result.empty() || !IsPathSeparator(result.back())) {
    result += kPathSeparator;
  }
  return result;
}

std::string WithoutTrailingSeparator(std::string_view folder) {
  std::string shown(folder);
  while (shown.size() > 1 && IsPathSeparator(shown.back()) && !IsDriveRoot(shown)) {
    shown.pop_back();
  }
  return shown;
}

namespace {

// True for the characters that end a folder part: "/" everywhere, "\" and ":" on Windows.
bool IsPathDelimiter(char c) {
#ifdef _WIN32
  return IsPathSeparator(c) || c == ':';
#else
  return IsPathSeparator(c);
#endif
}

std::size_t AfterLastDelimiter(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsPathDelimiter(path[i - 1])) {
      return i;
    }
  }
  return 0;
}

} // namespace

std::string FileNamePart(std::string_view path) {
  return std::string(path.substr(AfterLastDelimiter(path)));
}

std::string FolderPart(std::string_view path) {
  return std::string(path.substr(0, AfterLastDelimiter(path)));
}

std::string ExtensionOf(std::string_view path) {
  const std::size_t nameStart = AfterLastDelimiter(path);
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < nameStart) {
    return {};
  }
  return std::string(path.substr(dot));
}

std::string WithoutExtension(std::string_view path) {
  return std::string(path.substr(0, path.size() - ExtensionOf(path).size()));
}

namespace {

// Length of the root at the start of an absolute path ("/" on Linux; "C:\", "C:",
// "\\server\share\" or "\" on Windows), 0 for a relative one.
std::size_t RootLength(std::string_view path) {
#ifdef _WIN32
  if (path.size() >= 2 && path[1] == ':') {
    return path.size() >= 3 && IsPathSeparator(path[2]) ? 3 : 2;
  }
  if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
    // A network path: its root is the server and the share, which ".." never leaves.
    const auto server = std::find_if(path.begin() + 2, path.end(), IsPathSeparator);
    if (server == path.end()) {
      return path.size();
    }
    const auto share = std::find_if(server + 1, path.end(), IsPathSeparator);
    return share == path.end() ? path.size() : static_cast<std::size_t>(share - path.begin()) + 1;
  }
#endif
  return !path.empty() && IsPathSeparator(path[0]) ? 1 : 0;
}

} // namespace

std::string NormalizePath(std::string_view path, std::string_view currentFolder) {
  std::string full;
  const std::size_t givenRoot = RootLength(path);
  if (givenRoot == 0) {
    full = AppendSeparator(currentFolder);
    full += path;
#ifdef _WIN32
  } else if (givenRoot == 1) {
    // "\Pics" is on the current folder's drive (or share), as the system reads it.
    std::string_view drive = currentFolder.substr(0, RootLength(currentFolder));
    while (!drive.empty() && IsPathSeparator(drive.back())) {
      drive.remove_suffix(1);
    }
    full = std::string(drive) + std::string(path);
#endif
  } else {
    full = path;
  }
  const std::size_t rootLength = RootLength(full);
  std::string root = full.substr(0, rootLength);
#ifdef _WIN32
  for (char &c : root) {
    if (c == '/') {
      c = '\\';
    }
  }
  if (!root.empty() && root.back() != '\\') {
    root += '\\'; // "C:" alone is taken as the drive's root, "\\server\share" as the share's
  }
#endif
  std::vector<std::string_view> parts;
  const std::string_view rest = std::string_view(full).substr(rootLength);
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsPathSeparator(rest[end])) {
      ++end;
    }
    const std::string_view part = rest.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result = root;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      result += kPathSeparator;
    }
    result += parts[i];
  }
  return result;
}

std::string UpperAscii(std::string_view text) {
  std::string result(text);
  for (char &c : result) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return result;
}

std::string TrimControlAndBlank(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) {
    ++begin;
  }
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) {
    --end;
  }
  return std::string(text.substr(begin, end - begin));
}

} // namespace lumora

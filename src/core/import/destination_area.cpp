// Telling the paths an import writes from those it reads (see the header).
#include "import/destination_area.h"

#include "common/file_system.h"
#include "common/paths.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace lumora {
namespace {

bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The names RunFolderName gives, with the " (n)" of a second run in the same second:
// "2011-03-09-14-05-07" or "2011-03-09-14-05-07 (2)".
bool IsRunFolderName(std::string_view name) {
  const std::size_t space = name.find(' ');
  if (space != std::string_view::npos) {
    const std::string_view number = name.substr(space + 1);
    if (number.size() < 3 || number.front() != '(' || number.back() != ')' ||
        !IsDigits(number.substr(1, number.size() - 2))) {
      return false;
    }
    name = name.substr(0, space);
  }
  // Year (four digits or more), then five two-digit fields, each after a "-".
  if (name.size() < 19) {
    return false;
  }
  const std::size_t yearLength = name.size() - 15;
  if (!IsDigits(name.substr(0, yearLength))) {
    return false;
  }
  for (std::size_t at = yearLength; at < name.size(); at += 3) {
    if (name[at] != '-' || !IsDigits(name.substr(at + 1, 2))) {
      return false;
    }
  }
  return true;
}

// `path` below `folder` (both in normal form), by whole components: the rest after the folder's
// separator, or nullopt when the path is not strictly below it.
std::optional<std::string_view> Below(std::string_view path, std::string_view folder) {
  if (path.size() <= folder.size() || path.substr(0, folder.size()) != folder) {
    return std::nullopt;
  }
  if (IsPathSeparator(folder.back())) {
    return path.substr(folder.size()); // a root ends in its separator
  }
  if (!IsPathSeparator(path[folder.size()])) {
    return std::nullopt; // "/a/dest2" is not below "/a/dest"
  }
  return path.substr(folder.size() + 1);
}

} // namespace

DestinationArea::DestinationArea(const std::string &source, const std::string &destination)
    : currentFolder_(CurrentFolder()) {
  if (source.empty() || destination.empty()) {
    return;
  }
  // Compared as the file system compares names: without case on Windows.
  const std::string from = PathComparisonKey(NormalizePath(source, currentFolder_));
  const std::string to = PathComparisonKey(NormalizePath(destination, currentFolder_));
  source_ = from;
  if (to == from) {
    folder_ = to;
    runFoldersOnly_ = true; // the source's own pictures are what is to be imported
  } else if (Below(to, from)) {
    folder_ = to;
  }
}

bool DestinationArea::Holds(const std::string &path) const {
  if (folder_.empty()) {
    return false;
  }
  const std::string normal = PathComparisonKey(NormalizePath(path, currentFolder_));
  if (!runFoldersOnly_) {
    return normal == folder_ || Below(normal, folder_).has_value();
  }
  const std::optional<std::string_view> rest = Below(normal, folder_);
  if (!rest) {
    return false;
  }
  const auto end = std::find_if(rest->begin(), rest->end(), IsPathSeparator);
  return IsRunFolderName(rest->substr(0, static_cast<std::size_t>(end - rest->begin())));
}

bool DestinationArea::InSource(const std::string &path) const {
  if (source_.empty()) {
    return false;
  }
  const std::string normal = PathComparisonKey(NormalizePath(path, currentFolder_));
  return (normal == source_ || Below(normal, source_).has_value()) && !Holds(path);
}

} // namespace lumora

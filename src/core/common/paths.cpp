// Path text rules (see the header).
#include "common/paths.h"

#include "common/display_text.h"
#include "common/paths_system.h"

#include <algorithm>
#include <vector>

namespace lumora {

namespace {

// The length of the character at the start of `text` in bytes, and in the units NameLength
// counts.
struct NameCharacter {
  std::size_t bytes = 0;
  std::size_t units = 0;
};

NameCharacter FirstNameCharacter(std::string_view text) {
  const Utf8Char c = DecodeUtf8Char(text);
  // A byte that does not decode has length 0; counting it as one byte and one unit makes the loops
  // below move on instead of standing still.
  return c.length == 0 ? NameCharacter{1, 1} : NameCharacter{c.length, NameUnits(c)};
}

} // namespace

std::size_t NameLength(std::string_view name) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < name.size();) {
    const NameCharacter c = FirstNameCharacter(name.substr(at));
    at += c.bytes;
    units += c.units;
  }
  return units;
}

std::string_view NameStart(std::string_view name, std::size_t length) {
  std::size_t at = 0;
  std::size_t units = 0;
  while (at < name.size()) {
    const NameCharacter c = FirstNameCharacter(name.substr(at));
    // The test comes before the step, so a character that would cross the limit is left out whole.
    // With byte units and length 2, "aé" gives "a": 1 + 2 is over 2.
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
  // The empty test also guards back(), which must not be called on an empty string; an empty
  // folder therefore becomes a lone separator.
  if (result.empty() || !IsPathSeparator(result.back())) {
    result += kPathSeparator;
  }
  return result;
}

std::string WithoutTrailingSeparator(std::string_view folder) {
  std::string shown(folder);
  // The size test keeps "/", the drive test keeps "C:\". On Windows "C:\\" loses one separator, is
  // then a drive root, and the loop stops.
  while (shown.size() > 1 && IsPathSeparator(shown.back()) && !IsDriveRoot(shown)) {
    shown.pop_back();
  }
  return shown;
}

namespace {

std::size_t AfterLastDelimiter(std::string_view path) {
  // `i` is one past the character looked at, so the unsigned counter can stop at 0 without
  // wrapping. The result 0 makes FileNamePart the whole text and FolderPart empty.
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
  // A dot in a folder's name does not count: in "a.b/c" the dot is at 1 and the name starts at 4.
  // A name whose only dot comes first, such as ".profile", is all extension.
  if (dot == std::string_view::npos || dot < nameStart) {
    return {};
  }
  return std::string(path.substr(dot));
}

std::string WithoutExtension(std::string_view path) {
  return std::string(path.substr(0, path.size() - ExtensionOf(path).size()));
}

std::string NormalizePath(std::string_view path, std::string_view currentFolder) {
  std::string full;
  const std::size_t givenRoot = RootLength(path);
  if (givenRoot == 0) {
    full = AppendSeparator(currentFolder);
    full += path;
  } else if (givenRoot == 1) {
    full = OnCurrentRoot(path, currentFolder); // "\Pics" on Windows: the current drive's
  } else {
    full = path;
  }
  // Measured again, because a relative path has only now received a root from `currentFolder`. The
  // parts below are views into `full`, which must stay unchanged until they are joined.
  const std::size_t rootLength = RootLength(full);
  const std::string root = NormalRoot(full.substr(0, rootLength));
  std::vector<std::string_view> parts;
  const std::string_view rest = std::string_view(full).substr(rootLength);
  std::size_t start = 0;
  // `start` may equal the size: that last, empty part is skipped, and end + 1 then ends the loop.
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsPathSeparator(rest[end])) {
      ++end;
    }
    const std::string_view part = rest.substr(start, end - start);
    if (part == "..") {
      // With no part left to drop, ".." does nothing, so "/a/../../b" gives "/b".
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
    // The bytes of multi-byte UTF-8 characters are all 0x80 or above, so this range cannot touch
    // them.
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return result;
}

bool LiesWithin(std::string_view path, std::string_view folder) {
  // A byte-for-byte prefix, so case counts. It is not enough by itself: "/a/bc" starts with "/a/b"
  // but fails below, where its next character is "c". The folder lies within itself.
  if (folder.empty() || path.substr(0, folder.size()) != folder) {
    return false;
  }
  // A root ends in its separator; any other folder must be followed by one (or by nothing).
  return path.size() == folder.size() || IsPathSeparator(folder.back()) ||
         IsPathSeparator(path[folder.size()]);
}

std::string TrimControlAndBlank(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 letters
  // would be trimmed as blanks.
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) {
    ++begin;
  }
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) {
    --end;
  }
  return std::string(text.substr(begin, end - begin));
}

} // namespace lumora

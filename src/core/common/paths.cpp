// Path text rules (see the header).
#include "common/paths.h"

namespace lumora {

bool IsPathSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

bool IsPathDelimiter(char c) {
#ifdef _WIN32
  return IsPathSeparator(c) || c == ':';
#else
  return IsPathSeparator(c);
#endif
}

std::string AppendSeparator(std::string_view folder) {
  std::string result(folder);
  if (result.empty() || (result.back() != '/' && result.back() != '\\')) {
    result += kPathSeparator;
  }
  return result;
}

static std::size_t AfterLastDelimiter(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsPathDelimiter(path[i - 1])) {
      return i;
    }
  }
  return 0;
}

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

// Finding gaps in a camera's numbering (see the header).
#include "import/numbering_gaps.h"

#include <cctype>
#include <map>
#include <optional>

namespace lumora {

namespace {

bool IsNameCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool AllDigits(const std::string &text, std::size_t from, std::size_t count) {
  for (std::size_t i = from; i < from + count; ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
      return false;
    }
  }
  return true;
}

// A camera folder: three digits from 100 to 999, then five name characters.
bool IsCameraFolder(const std::string &name) {
  if (name.size() != 8 || !AllDigits(name, 0, 3) || name[0] == '0') {
    return false;
  }
  for (std::size_t i = 3; i < 8; ++i) {
    if (!IsNameCharacter(name[i])) {
      return false;
    }
  }
  return true;
}

// A camera file's number: four name characters, four digits, an extension.
std::optional<int> CameraNumber(const std::string &name) {
  const std::size_t dot = name.rfind('.');
  if (dot != 8 || name.size() < 10) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    if (!IsNameCharacter(name[i])) {
      return std::nullopt;
    }
  }
  if (!AllDigits(name, 4, 4)) {
    return std::nullopt;
  }
  return std::stoi(name.substr(4, 4));
}

std::string Digits4(int number) {
  std::string text = std::to_string(number);
  return std::string(4 - text.size(), '0') + text;
}

} // namespace

std::vector<NumberingGap> NumberingGaps(const std::vector<std::string> &paths) {
  // Per camera folder, in the order first seen: each number with the four characters before it.
  std::vector<std::string> folders;
  std::map<std::string, std::map<int, std::string>> numbers;
  for (const std::string &path : paths) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folderName = folder.substr(folder.rfind('/') + 1);
    if (!IsCameraFolder(folderName)) {
      continue;
    }
    if (const std::optional<int> number = CameraNumber(name)) {
      if (numbers.count(folder) == 0) {
        folders.push_back(folder);
      }
      numbers[folder].emplace(*number, name.substr(0, 4));
    }
  }
  std::vector<NumberingGap> gaps;
  for (const std::string &folder : folders) {
    const std::map<int, std::string> &seen = numbers[folder];
    auto lower = seen.begin();
    for (auto next = std::next(lower); next != seen.end(); lower = next++) {
      for (int missing = lower->first + 1; missing < next->first; ++missing) {
        gaps.push_back({folder, lower->second + Digits4(missing), missing});
      }
    }
  }
  return gaps;
}

} // namespace lumora

// Removable drives on Windows: the drive letters of type DRIVE_REMOVABLE whose volume size can
// be read, tested without letting the system ask for a disk.
#include "media/removable_drives.h"

#include "common/errors.h"

#include <windows.h>

namespace lumora {

namespace {

constexpr DWORD kDriveBufferLength = 129;

std::string SystemErrorText(DWORD code) {
  char text[512] = {};
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                code, 0, text, sizeof text, nullptr);
  while (length > 0 && static_cast<unsigned char>(text[length - 1]) <= ' ') {
    --length;
  }
  if (length == 0) {
    return "System error " + std::to_string(code) + ".";
  }
  return std::string(text, length);
}

// Keeps the "insert a disk" dialog away while an empty drive is probed; the previous error mode
// comes back on every way out.
class CriticalErrorsSilenced {
public:
  CriticalErrorsSilenced() : previous_(SetErrorMode(SEM_FAILCRITICALERRORS)) {}
  ~CriticalErrorsSilenced() { SetErrorMode(previous_); }
  CriticalErrorsSilenced(const CriticalErrorsSilenced &) = delete;
  CriticalErrorsSilenced &operator=(const CriticalErrorsSilenced &) = delete;

private:
  UINT previous_;
};

} // namespace

std::vector<std::string> ListDrives() {
  // One spare zero after the buffer, so that the walk below always meets an end.
  char buffer[kDriveBufferLength + 1] = {};
  const DWORD length = GetLogicalDriveStringsA(kDriveBufferLength, buffer);
  if (length == 0) {
    return {};
  }
  if (length > kDriveBufferLength) {
    throw LumoraError(SystemErrorText(ERROR_NOT_ENOUGH_MEMORY));
  }
  // Entries read "X:\" with a terminating zero: four characters each.
  std::vector<std::string> roots;
  for (DWORD at = 0; at + 3 <= length && buffer[at] != '\0'; at += 4) {
    const std::string root(buffer + at, 3);
    if (GetDriveTypeA(root.c_str()) == DRIVE_REMOVABLE && DriveReady(root)) {
      roots.push_back(root);
    }
  }
  return roots;
}

bool DriveReady(const std::string &root) {
  char letter = root.empty() ? '\0' : root[0];
  if (letter >= 'a' && letter <= 'z') {
    letter = static_cast<char>(letter - 'a' + 'A');
  }
  if (letter < 'A' || letter > 'Z') {
    throw LumoraError("Not a valid drive ID");
  }
  const std::string driveRoot = std::string(1, letter) + ":\\";
  CriticalErrorsSilenced silenced;
  ULARGE_INTEGER total{};
  return GetDiskFreeSpaceExA(driveRoot.c_str(), nullptr, &total, nullptr) != 0 &&
         total.QuadPart != 0;
}

} // namespace lumora

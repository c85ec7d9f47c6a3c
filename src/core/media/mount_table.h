// The system's table of mounted filesystems, kept open so that its changes can be watched: on
// Linux /proc/self/mountinfo, which the kernel flags with an exceptional condition (POLLPRI) on
// every change. Windows has no such table (it reports new media by window messages): there the
// table never opens.
#pragma once

#include "common/file_system.h"

#include <optional>
#include <set>
#include <string>

namespace lumora {

class MountTable {
public:
  // Opens the table at `path`; `sysfsRoot` is where the devices are judged ("/sys" on a real
  // system). Each reading of the table also arms the change flag.
  explicit MountTable(const std::string &path = "/proc/self/mountinfo",
                      std::string sysfsRoot = "/sys");

  bool IsOpen() const { return file_.Valid(); }
  // The handle to watch for the exceptional condition that signals a change.
  UniqueFile::NativeHandle WatchHandle() const { return file_.Native(); }

  // The whole table text, read again from its start; nullopt when it cannot be read.
  std::optional<std::string> ReadText();
  // The mount identifiers of the removable devices' mounts in the table as it is now; nullopt
  // when it cannot be read.
  std::optional<std::set<int>> RemovableMounts();

private:
  UniqueFile file_;
  std::string sysfsRoot_;
};

} // namespace lumora

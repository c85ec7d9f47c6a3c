// The Linux side of removable drives, split into pure steps: reading the mount table, judging a
// block device by its sysfs entry, and choosing the drive roots.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// One line of /proc/<pid>/mountinfo; texts are unescaped.
struct MountEntry {
  int mountId = 0;
  int parentId = 0;
  unsigned major = 0;
  unsigned minor = 0;
  std::string root;       // the folder of the filesystem that is mounted ("/" for all of it)
  std::string mountPoint; // where it is mounted
  std::string fsType;
  std::string source;
};

// Every well-formed line of a mountinfo text, in table order. Lines that do not have the
// expected fields are left out.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// Undoes the kernel's octal escapes (\040 blank, \011 tab, \012 newline, \134 backslash).
std::string UnescapeMountField(std::string_view field);

// True when the block device MAJ:MIN, looked up under `sysfsRoot` ("/sys" on a real system),
// is removable media: its disk is flagged removable or hangs on a USB or MMC/SD bus. Optical
// drives and embedded MMC storage are left out: they are not removable drives (Windows gives
// them other drive types). False when the device is unknown to sysfs (pseudo filesystems).
bool IsRemovableDevice(const std::string &sysfsRoot, unsigned major, unsigned minor);

// The mount identifiers of the mounts of removable devices in a mountinfo text, by the rule that
// lists the removable drives, with sysfs at `sysfsRoot` ("/sys" on a real system).
std::set<int> RemovableMountIds(std::string_view mountinfo, const std::string &sysfsRoot);

using DriveReadyFunction = std::function<bool(const std::string &root)>;

// The mount points of ready removable drives in a mountinfo text, one per device, in byte order.
// A device mounted at several places is listed once, at the mount of its whole filesystem
// (root "/") if any, else at its first mount point; mounts covered by a later mount on the same
// point are not visible and are left out.
std::vector<std::string> ListDrivesFrom(std::string_view mountinfo, const std::string &sysfsRoot,
                                        const DriveReadyFunction &ready);

} // namespace lumora

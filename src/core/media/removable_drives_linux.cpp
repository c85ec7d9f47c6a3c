// Removable drives on Linux: mounted filesystems (from /proc/self/mountinfo) whose block device
// sysfs calls removable or places on a USB or MMC/SD bus; ready when the volume reports a size.
#include "media/removable_drives_linux.h"

#include "common/errors.h"
#include "common/file_system.h"
#include "media/mount_table.h"
#include "media/removable_drives.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <utility>

namespace lumora {

namespace fs = std::filesystem;

namespace {

bool IsOctalDigit(char c) {
  return c >= '0' && c <= '7';
}

// The views point into `line`, so its text must outlive them. Blanks in a row yield no empty
// fields, and an empty line yields an empty list.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t end = line.find(' ', start);
    if (end == std::string_view::npos) {
      end = line.size();
    }
    if (end > start) {
      fields.push_back(line.substr(start, end - start));
    }
    start = end + 1;
  }
  return fields;
}

// Succeeds only when the whole text is the number: empty text, a leading blank, trailing
// characters ("8x") and values too large for the type all fail. `value` may already be written
// when the result is false.
template <typename Number> bool ParseNumber(std::string_view text, Number &value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// "8:17" gives major 8 and minor 17. Use the outputs only on true, since `major` may be set before
// the minor part fails.
bool ParseDevice(std::string_view text, unsigned &major, unsigned &minor) {
  std::size_t colon = text.find(':');
  return colon != std::string_view::npos && ParseNumber(text.substr(0, colon), major) &&
         ParseNumber(text.substr(colon + 1), minor);
}

// The first line of a small sysfs attribute file, without trailing blanks; empty if unreadable.
std::string ReadAttribute(const fs::path &path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  // Without the cast, bytes above 127 would be negative where char is signed and would be trimmed
  // as blanks.
  while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') {
    line.pop_back();
  }
  return line;
}

// Compares the start of each path segment, so "usb1" and "mmc0" match while "my-usb" does not.
bool OnRemovableBus(const fs::path &devicePath) {
  for (const fs::path &segment : devicePath) {
    const std::string name = segment.string();
    if (name.starts_with("usb") || name.starts_with("mmc")) {
      return true;
    }
  }
  return false;
}

} // namespace

std::string UnescapeMountField(std::string_view field) {
  std::string result;
  result.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A first digit of at most 3 keeps the value within one byte (\377 is 255). For \040 the sum
    // is 0, 4 << 3 and 0, giving 32, a blank. A backslash that starts no full escape is copied as
    // it stands.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] <= '3' &&
        IsOctalDigit(field[i + 1]) && IsOctalDigit(field[i + 2]) && IsOctalDigit(field[i + 3])) {
      result += static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                  (field[i + 3] - '0'));
      i += 3;
    } else {
      result += field[i];
    }
  }
  return result;
}

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> entries;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::vector<std::string_view> fields = SplitFields(text.substr(start, end - start));
    // Moved on before the checks below, so that a skipped line cannot stall the loop.
    start = end + 1;

    // id parent maj:min root mount-point options [optional...] - fstype source super-options
    if (fields.size() < 8) {
      continue;
    }
    // The number of optional fields varies, so the type and source are found from the "-". In "40
    // 25 8:17 / /media/stick rw shared:5 - vfat /dev/sdb1 rw" it is field 7, the type field 8 and
    // the source field 9.
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") {
      ++separator;
    }
    MountEntry entry;
    if (separator + 1 >= fields.size() || !ParseNumber(fields[0], entry.mountId) ||
        !ParseNumber(fields[1], entry.parentId) ||
        !ParseDevice(fields[2], entry.major, entry.minor)) {
      continue;
    }
    // Unescaped only after the split: a decoded \040 would otherwise cut a mount point in two.
    entry.root = UnescapeMountField(fields[3]);
    entry.mountPoint = UnescapeMountField(fields[4]);
    entry.fsType = UnescapeMountField(fields[separator + 1]);
    if (separator + 2 < fields.size()) {
      entry.source = UnescapeMountField(fields[separator + 2]);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool IsRemovableDevice(const std::string &sysfsRoot, unsigned major, unsigned minor) {
  std::error_code ec;
  // Resolved like the device path below, so that the relative path taken at the end compares two
  // real paths.
  const fs::path root = fs::canonical(sysfsRoot, ec);
  if (ec) {
    return false;
  }
  // The entry is a symbolic link; resolving it yields the device's real folder, whose parent
  // folders name the bus.
  const fs::path device = fs::canonical(
      root / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor)), ec);
  if (ec) {
    return false;
  }
  // A partition's flags live on its disk, the folder above it.
  const fs::path disk = fs::exists(device / "partition", ec) ? device.parent_path() : device;

  // SCSI type 5 is an optical drive; "MMC" is soldered-on eMMC storage, not a card slot.
  const std::string type = ReadAttribute(disk / "device" / "type");
  // Must come before the two tests below, which could accept an optical drive by its removable
  // flag or eMMC by an "mmc" segment.
  if (type == "5" || type == "MMC") {
    return false;
  }
  if (ReadAttribute(disk / "removable") == "1") {
    return true;
  }
  // Only the part below the sysfs root tells the bus; the root's own name must not count.
  return OnRemovableBus(device.lexically_relative(root));
}

// Unlike ListDrivesFrom, this keeps covered mounts and every mount of a device, and does not ask
// whether the drive is ready.
std::set<int> RemovableMountIds(std::string_view mountinfo, const std::string &sysfsRoot) {
  std::set<int> ids;
  for (const MountEntry &entry : ParseMountInfo(mountinfo)) {
    if (IsRemovableDevice(sysfsRoot, entry.major, entry.minor)) {
      ids.insert(entry.mountId);
    }
  }
  return ids;
}

std::vector<std::string> ListDrivesFrom(std::string_view mountinfo, const std::string &sysfsRoot,
                                        const DriveReadyFunction &ready) {
  const std::vector<MountEntry> entries = ParseMountInfo(mountinfo);

  // A mount is covered when a child mount sits on the very same mount point.
  std::map<int, const MountEntry *> byId;
  for (const MountEntry &entry : entries) {
    byId[entry.mountId] = &entry;
  }
  std::set<int> covered;
  for (const MountEntry &entry : entries) {
    auto parent = byId.find(entry.parentId);
    // An entry naming itself as parent must not cover itself. With mount 40 on /media/a and mount
    // 41, child of 40, on the same point, 40 is covered.
    if (parent != byId.end() && parent->second != &entry &&
        parent->second->mountPoint == entry.mountPoint) {
      covered.insert(entry.parentId);
    }
  }

  // One mount per device: the whole filesystem if mounted, else the first mount point.
  auto better = [](const MountEntry &a, const MountEntry &b) {
    // A root of "/" wins whatever the mount point: the whole filesystem at /mnt/z beats its folder
    // /photos at /mnt/a.
    if ((a.root == "/") != (b.root == "/")) {
      return a.root == "/";
    }
    return a.mountPoint < b.mountPoint;
  };
  std::map<std::pair<unsigned, unsigned>, const MountEntry *> chosen;
  // Remembers the sysfs answer, so a device with several mounts is looked up once.
  std::map<std::pair<unsigned, unsigned>, bool> removable;
  for (const MountEntry &entry : entries) {
    // Dropped before the choice, so a hidden mount cannot take its device's place from a visible
    // one.
    if (covered.count(entry.mountId) != 0) {
      continue;
    }
    const auto device = std::make_pair(entry.major, entry.minor);
    auto known = removable.find(device);
    if (known == removable.end()) {
      known =
          removable.emplace(device, IsRemovableDevice(sysfsRoot, entry.major, entry.minor)).first;
    }
    if (!known->second) {
      continue;
    }
    auto [slot, inserted] = chosen.emplace(device, &entry);
    if (!inserted && better(entry, *slot->second)) {
      slot->second = &entry;
    }
  }

  std::vector<std::string> roots;
  for (const auto &[device, entry] : chosen) {
    // Only the chosen mount is probed; if it is not ready, the device's other mounts are not
    // tried.
    if (ready(entry->mountPoint)) {
      roots.push_back(entry->mountPoint);
    }
  }
  // The map is ordered by device number, so the mount points still need sorting.
  std::sort(roots.begin(), roots.end());
  return roots;
}

std::vector<std::string> ListDrives() {
  MountTable table;
  const std::optional<std::string> text = table.ReadText();
  // An unreadable table is an error, which keeps it distinct from an empty list of drives.
  if (!text) {
    throw LumoraError("The list of mounted drives cannot be read.");
  }
  return ListDrivesFrom(*text, "/sys", [](const std::string &root) { return DriveReady(root); });
}

bool DriveReady(const std::string &root) {
  const std::optional<VolumeSpace> space = SpaceOf(root);
  return space && space->total != 0;
}

} // namespace lumora

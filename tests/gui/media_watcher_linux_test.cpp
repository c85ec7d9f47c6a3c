// The Linux notification of new media: new mounts of removable devices in the mount table.
#include "main/media_watcher.h"
#include "media/removable_drives_linux.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace lumora::testing {
namespace {

TEST(MediaWatcher, OnlyMountsOfRemovableDevicesCount) {
  // sysfs with a fixed SATA disk (8:2) and a USB card reader (8:17).
  TempFolder sysfs;
  const struct {
    const char *number;
    const char *path;
  } devices[] = {
      {"8:2", "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda2"},
      {"8:17", "pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb1"},
  };
  std::filesystem::create_directories(sysfs / "dev/block");
  for (const auto &device : devices) {
    const std::filesystem::path folder = std::filesystem::path(sysfs / "devices") / device.path;
    std::filesystem::create_directories(folder);
    WriteBytes((folder / "partition").string(), "1\n");
    WriteBytes((folder.parent_path() / "removable").string(), "0\n");
    std::filesystem::create_symlink(std::string("../../devices/") + device.path,
                                    std::filesystem::path(sysfs / "dev/block") / device.number);
  }
  const std::string mountinfo =
      "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
      "25 22 0:5 / /dev rw shared:2 - devtmpfs udev rw\n"
      "30 22 7:0 / /snap/core/1 ro shared:9 - squashfs /dev/loop0 ro\n"
      "41 22 8:17 / /media/user/CARD\\040A rw shared:20 - vfat /dev/sdb1 rw\n"
      "42 22 0:40 / /run/user/1000 rw shared:21 - tmpfs tmpfs rw\n"
      // A bind mount of an ordinary folder of the fixed disk.
      "43 22 8:2 /home/user/photos /mnt/photos rw shared:1 - ext4 /dev/sda2 rw\n"
      // A second mount of the card's filesystem.
      "44 22 8:17 /DCIM /mnt/dcim rw shared:20 - vfat /dev/sdb1 rw\n";
  EXPECT_EQ(RemovableMountIds(mountinfo, sysfs.Path()), (std::set<int>{41, 44}));
  EXPECT_TRUE(RemovableMountIds("", sysfs.Path()).empty());
}

TEST(MediaWatcher, WatchesTheMountTableOfTheProcess) {
  MediaWatcher watcher;
  EXPECT_TRUE(watcher.IsWatching());
  MediaWatcher missing(nullptr, QStringLiteral("/nonexistent/mountinfo"));
  EXPECT_FALSE(missing.IsWatching());
}

} // namespace
} // namespace lumora::testing

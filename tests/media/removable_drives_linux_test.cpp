// Removable drives on Linux: the mount table reader, the sysfs rule for removable block devices
// (on a sysfs tree built in a temp folder) and the choice and order of drive roots.
#include "media/mount_table.h"
#include "media/removable_drives.h"
#include "media/removable_drives_linux.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace lumora {
namespace {

namespace fs = std::filesystem;

TEST(ParseMountInfo, ReadsFieldsOptionalTagsAndEscapes) {
  const std::string text =
      "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
      "80 27 8:17 / /media/user/My\\040Card rw,nosuid shared:5 master:2 - vfat /dev/sdb1 rw\n"
      "81 27 8:18 /sub\\134dir /media/a\\011b\\012c rw - exfat /dev/sd\\040b2 rw\n"
      "this line is not a mount\n"
      "82 27 8:19 / /no/separator rw shared:1 vfat /dev/sdb3 rw\n"
      "83 27 819 / /bad/device rw - vfat /dev/sdb3 rw\n"
      "22 27 0:21 / /sys rw,relatime - sysfs sysfs rw"; // no final newline
  const std::vector<MountEntry> entries = ParseMountInfo(text);
  ASSERT_EQ(entries.size(), 4u);

  EXPECT_EQ(entries[0].mountId, 36);
  EXPECT_EQ(entries[0].parentId, 35);
  EXPECT_EQ(entries[0].major, 98u);
  EXPECT_EQ(entries[0].minor, 0u);
  EXPECT_EQ(entries[0].root, "/mnt1");
  EXPECT_EQ(entries[0].mountPoint, "/mnt2");
  EXPECT_EQ(entries[0].fsType, "ext3");
  EXPECT_EQ(entries[0].source, "/dev/root");

  EXPECT_EQ(entries[1].mountPoint, "/media/user/My Card");
  EXPECT_EQ(entries[1].fsType, "vfat"); // two optional fields before the separator
  EXPECT_EQ(entries[1].minor, 17u);

  EXPECT_EQ(entries[2].root, "/sub\\dir");
  EXPECT_EQ(entries[2].mountPoint, "/media/a\tb\nc");
  EXPECT_EQ(entries[2].source, "/dev/sd b2");

  EXPECT_EQ(entries[3].mountPoint, "/sys");
  EXPECT_EQ(entries[3].fsType, "sysfs");
}

TEST(UnescapeMountField, KeepsWhatIsNotAnEscape) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},     {"a\\040b", "a b"}, {"\\134\\134", "\\\\"},
      {"end\\04", "end\\04"}, {"end\\", "end\\"}, {"\\x41", "\\x41"},
      {"\\400", "\\400"},     {"\\0401", " 1"},   {"", ""},
  };
  for (const auto &[field, expected] : cases) {
    EXPECT_EQ(UnescapeMountField(field), expected) << field;
  }
}

// A sysfs tree in the shape the kernel gives it: devices/... folders with `removable`,
// `partition` and device/type files, and dev/block/MAJ:MIN links pointing into them.
struct FakeBlockDevice {
  std::string number;    // "8:1"
  std::string path;      // under devices/, the partition's folder for a partition
  bool partition;        // the disk is the folder above
  std::string removable; // the disk's flag
  std::string type;      // the disk's device/type; empty for none
};

const FakeBlockDevice kDevices[] = {
    {"8:0", "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda", false, "0", "0"},
    {"8:2", "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda2", true, "0",
     "0"},
    {"8:17", "pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb1",
     true, "0", "0"},
    {"8:33", "pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block/sdc/sdc1", true, "1",
     "0"},
    {"8:48", "pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0/block/sdd", false, "1", "0"},
    {"179:0", "platform/soc/fe340000.mmc/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0", false, "0", "SD"},
    {"179:1", "platform/soc/fe340000.mmc/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0/mmcblk0p1", true,
     "0", "SD"},
    {"179:8", "platform/soc/fe330000.mmc/mmc_host/mmc1/mmc1:0001/block/mmcblk1", false, "0", "MMC"},
    {"11:0", "pci0000:00/0000:00:17.0/ata4/host3/target3:0:0/3:0:0:0/block/sr0", false, "1", "5"},
    {"7:0", "virtual/block/loop0", false, "0", ""},
};

class FakeSysfs : public ::testing::Test {
protected:
  void SetUp() override {
    // The root's own name reads like a USB bus: only the part below the root may count.
    root_ = temp_ / "usb-sysfs";
    fs::create_directories(root_ + "/dev/block");
    for (const FakeBlockDevice &device : kDevices) {
      const fs::path folder = fs::path(root_) / "devices" / device.path;
      const fs::path disk = device.partition ? folder.parent_path() : folder;
      fs::create_directories(folder);
      testing::WriteBytes((disk / "removable").string(), device.removable + "\n");
      if (device.partition) {
        testing::WriteBytes((folder / "partition").string(), "1\n");
      }
      if (!device.type.empty()) {
        fs::create_directories(disk / "device");
        testing::WriteBytes((disk / "device" / "type").string(), device.type + "\n");
      }
      fs::create_symlink("../../devices/" + device.path, root_ + "/dev/block/" + device.number);
    }
  }

  testing::TempFolder temp_;
  std::string root_;
};

TEST_F(FakeSysfs, RemovableRule) {
  struct Case {
    unsigned major, minor;
    bool removable;
    const char *why;
  };
  const Case cases[] = {
      {8, 0, false, "SATA disk"},
      {8, 2, false, "partition of a SATA disk"},
      {8, 17, true, "partition of a USB disk not flagged removable"},
      {8, 33, true, "partition of a disk flagged removable"},
      {8, 48, true, "disk flagged removable"},
      {179, 0, true, "SD card"},
      {179, 1, true, "partition of an SD card"},
      {179, 8, false, "embedded MMC storage"},
      {11, 0, false, "optical drive"},
      {7, 0, false, "loop device"},
      {0, 45, false, "no block device (pseudo filesystem)"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(IsRemovableDevice(root_, c.major, c.minor), c.removable) << c.why;
  }
  EXPECT_FALSE(IsRemovableDevice(temp_ / "missing", 8, 17));
}

TEST_F(FakeSysfs, ListsReadyRemovableMountsOncePerDeviceInByteOrder) {
  const std::string mountinfo =
      "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
      "21 27 0:20 / /proc rw - proc proc rw\n"
      "60 27 8:0 / /home rw - ext4 /dev/sda rw\n"
      // A bind of a folder of the USB card, before the card's own mount and sorting first.
      "70 27 8:17 /DCIM /a/bind rw - vfat /dev/sdb1 rw\n"
      "71 27 8:17 / /media/user/ZCARD rw - vfat /dev/sdb1 rw\n"
      "72 27 179:1 / /media/user/Alpha rw shared:3 - vfat /dev/mmcblk0p1 rw\n"
      "73 27 8:33 / /media/user/beta rw - vfat /dev/sdc1 rw\n"
      "74 27 8:48 / /media/user/Empty rw - vfat /dev/sdd rw\n"
      // A card mounted at /mnt/stack, then covered by a tmpfs on the same point.
      "75 27 179:0 / /mnt/stack rw - vfat /dev/mmcblk0 rw\n"
      "76 75 0:50 / /mnt/stack rw - tmpfs tmpfs rw\n"
      "77 27 11:0 / /media/user/CDROM ro - iso9660 /dev/sr0 ro\n";
  std::set<std::string> asked;
  const std::vector<std::string> roots =
      ListDrivesFrom(mountinfo, root_, [&asked](const std::string &root) {
        asked.insert(root);
        return root != "/media/user/Empty";
      });
  EXPECT_EQ(roots, (std::vector<std::string>{"/media/user/Alpha", "/media/user/ZCARD",
                                             "/media/user/beta"}));
  EXPECT_EQ(asked, (std::set<std::string>{"/media/user/Alpha", "/media/user/ZCARD",
                                          "/media/user/beta", "/media/user/Empty"}));
}

TEST_F(FakeSysfs, MountTableReadsTheTableAfreshEachTime) {
  const std::string path = temp_ / "mountinfo";
  testing::WriteBytes(path, "60 27 8:0 / /home rw - ext4 /dev/sda rw\n"
                            "71 27 8:17 / /media/user/CARD rw - vfat /dev/sdb1 rw\n");
  MountTable table(path, root_);
  ASSERT_TRUE(table.IsOpen());
  EXPECT_EQ(table.RemovableMounts(), (std::set<int>{71}));
  // The same open file, changed in place as the kernel changes its table: read from the start.
  testing::WriteBytes(path, "72 27 179:1 / /media/user/SD rw - vfat /dev/mmcblk0p1 rw\n"
                            "71 27 8:17 / /media/user/CARD rw - vfat /dev/sdb1 rw\n");
  EXPECT_EQ(table.RemovableMounts(), (std::set<int>{71, 72}));

  MountTable missing(temp_ / "no-table", root_);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_FALSE(missing.RemovableMounts());
}

TEST(DriveReady, TrueForAMountedFolderFalseForAMissingOne) {
  testing::TempFolder temp;
  EXPECT_TRUE(DriveReady(temp.Path()));
  EXPECT_FALSE(DriveReady(temp / "not-there"));
}

TEST(ListDrives, EveryRootOfTheRealSystemIsReady) {
  for (const std::string &root : ListDrives()) {
    EXPECT_TRUE(DriveReady(root)) << root;
  }
}

} // namespace
} // namespace lumora

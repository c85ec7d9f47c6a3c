// The drive check of the main window with a scripted list of drives: its three outcomes, the
// wizard on the one drive found, and a notification that arrives during a check.
#include "gui_support.h"
#include "main/media_watcher.h"
#include "media/removable_drives_linux.h"
#include "support/temp_folder.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace lumora::testing {
namespace {

// Answers the drive lists of `script` in turn, then repeats the last one.
class ScriptedDrives : public DriveLister {
public:
  explicit ScriptedDrives(std::vector<std::vector<std::string>> script)
      : script_(std::move(script)) {}
  std::vector<std::string> ListDrives() override {
    ++calls;
    if (onCall) {
      onCall();
    }
    const std::size_t i = std::min(static_cast<std::size_t>(calls - 1), script_.size() - 1);
    return script_[i];
  }
  int calls = 0;
  std::function<void()> onCall;

private:
  std::vector<std::vector<std::string>> script_;
};

const QString kSeveral = QStringLiteral(
    "New removable drive or camera detected!\n\nThere must be only one device attached, please "
    "remove them all and re-attach only one if you want to use Lumora import wizard.");
const QString kQuestion = QStringLiteral(
    "New removable drive or camera detected!\n\nYou can use Lumora import wizard to move and "
    "sort all images to any folder of your choice.\n\nDo you want to start Lumora import "
    "wizard?");

class DriveCheck : public ::testing::Test {
protected:
  DriveCheck() {
    form().driveWait = [this](int ms) {
      waits.push_back(ms);
      blinkStates.push_back(!form().LblNewMedia->isHidden());
    };
  }
  TForm1 &form() { return *windows.main; }
  ScriptedDrives &Script(std::vector<std::vector<std::string>> script) {
    auto drives = std::make_unique<ScriptedDrives>(std::move(script));
    ScriptedDrives &ref = *drives;
    form().driveLister = std::move(drives);
    return ref;
  }
  void ExpectTabRestored() {
    EXPECT_EQ(form().PageControl2->currentIndex(), 1);
    EXPECT_FALSE(form().Label12->isHidden());
    EXPECT_FALSE(form().Button2->isHidden());
    EXPECT_TRUE(form().LblNewMedia->isHidden());
    EXPECT_FALSE(form().DriveCheckRunning());
  }
  Windows windows;
  std::vector<int> waits;
  std::vector<bool> blinkStates;
};

TEST_F(DriveCheck, NoDriveEndsSilentlyAfterFortyBlinkingAttempts) {
  ScriptedDrives &drives = Script({{}});
  form().TimerAutoPlayTimer();
  EXPECT_EQ(drives.calls, 40);
  EXPECT_EQ(waits, std::vector<int>(40, 200));
  for (std::size_t i = 0; i < blinkStates.size(); ++i) {
    EXPECT_EQ(blinkStates[i], i % 2 == 0) << "attempt " << i + 1; // shown, hidden, shown ...
  }
  EXPECT_TRUE(windows.prompts.informed.isEmpty());
  EXPECT_TRUE(windows.prompts.asked.isEmpty());
  ExpectTabRestored();
}

TEST_F(DriveCheck, SeveralDrivesGiveTheOnlyOneDeviceMessage) {
  Script({{}, {"/media/a", "/media/b"}});
  form().TimerAutoPlayTimer();
  EXPECT_EQ(windows.prompts.informed, QStringList({kSeveral}));
  EXPECT_TRUE(windows.prompts.asked.isEmpty());
  ExpectTabRestored();
}

TEST_F(DriveCheck, OneDriveAskedAndDeclinedKeepsTheOptions) {
  ScriptedDrives &drives = Script({{}, {}, {}, {"/media/card"}});
  form().CBZip->setChecked(true);
  windows.prompts.answer = false;
  form().TimerAutoPlayTimer();
  EXPECT_EQ(drives.calls, 4);
  EXPECT_EQ(windows.prompts.asked, QStringList({kQuestion}));
  EXPECT_FALSE(windows.folder->isVisible());
  EXPECT_TRUE(form().CBZip->isChecked());
  ExpectTabRestored();
}

TEST_F(DriveCheck, OneDriveAcceptedOpensTheWizardOnItsRootThenResets) {
  TempFolder card;
  Script({{card.Path()}});
  form().CBZip->setChecked(true);
  windows.prompts.answer = true;
  TFormFolder &wizard = *windows.folder;
  WhenShown cancel(
      &wizard, [&wizard] { return wizard.Panel1->isHidden(); },
      [&wizard] { wizard.Button2Click(); });
  form().TimerAutoPlayTimer();
  EXPECT_EQ(wizard.SourceFolder, card.Path());
  EXPECT_EQ(wizard.result(), QDialog::Rejected);
  EXPECT_FALSE(form().CBZip->isChecked());
  EXPECT_EQ(form().PageControl2->currentIndex(), 0);
}

TEST_F(DriveCheck, NotificationDuringACheckQueuesOneCheckAfterIt) {
  ScriptedDrives &drives = Script({{}, {}, {"/media/a", "/media/b"}});
  bool armedInside = false;
  drives.onCall = [&] {
    form().ArmDriveCheck();
    armedInside = armedInside || form().TimerAutoPlay->isActive();
  };
  form().TimerAutoPlayTimer();
  EXPECT_FALSE(armedInside); // no check can start inside the running one
  EXPECT_TRUE(form().TimerAutoPlay->isActive());
  EXPECT_FALSE(form().DriveCheckQueued());
  form().TimerAutoPlay->stop();
}

TEST_F(DriveCheck, ButtonOneArmsACheck) {
  EXPECT_FALSE(form().TimerAutoPlay->isActive());
  form().Button1->click();
  EXPECT_TRUE(form().TimerAutoPlay->isActive());
  EXPECT_EQ(form().TimerAutoPlay->interval(), 100);
  form().TimerAutoPlay->stop();
}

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

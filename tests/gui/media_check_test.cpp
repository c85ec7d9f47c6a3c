// The drive check of the main window with a scripted list of drives: its three outcomes, the
// wizard on the one drive found, and a notification that arrives during a check.
#include "gui_support.h"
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

} // namespace
} // namespace lumora::testing

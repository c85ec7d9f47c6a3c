// The drive check of the main window with a scripted list of drives: its three outcomes, the
// wizard on the one drive found, and a notification that arrives during a check.
#include "gui_support.h"
#include "support/temp_folder.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace lumora::testing {
namespace {

// Answers the drive lists of `script` in turn, then repeats the last one.
class ScriptedDrives : public DriveLister {
public:
  // Counts the call before running the hook, so a hook sees the number of the attempt it belongs
  // to, and it runs before the drives are handed over.
  std::vector<std::string> ListDrives() override {
    ++calls;
    if (onCall) {
      onCall();
    }
    // Call 1 reads index 0. With four lists, call 4 reads index 3 and call 5 reads index 3 again.
    // The script must hold at least one list: with none, size() - 1 wraps to a huge number and the
    // index is out of range.
    const std::size_t i = std::min(static_cast<std::size_t>(calls - 1), script.size() - 1);
    return script[i];
  }
  std::vector<std::vector<std::string>> script{{}};
  int calls = 0;
  std::function<void()> onCall;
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
  // Arms a check as a notification does and waits until it has ended.
  void RunCheck() {
    form().DriveChecks().Arm();
    // Waiting for a first call as well keeps the wait from ending before the check has begun. The
    // count is never reset, so this works for the first check of a test only.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return drives_->calls > 0 && !form().DriveChecks().Running(); }, 5000));
  }
  MainWindow &form() { return *windows.main; }
  ScriptedDrives &Script(std::vector<std::vector<std::string>> script) {
    drives_->script = std::move(script);
    // The notice's state at each attempt: it blinks while nothing is ready.
    drives_->onCall = [this] {
      blinkStates.push_back(!Child<QLabel>(form(), "newMediaNotice")->isHidden());
    };
    return *drives_;
  }
  // Asks isHidden, the state set on the widget itself, because isVisible would also depend on the
  // windows around it being shown.
  void ExpectTabRestored() {
    EXPECT_EQ(Child<QTabWidget>(form(), "actionPages")->currentIndex(), 1);
    EXPECT_FALSE(Child<QLabel>(form(), "mediaInstructions")->isHidden());
    EXPECT_FALSE(Child<QPushButton>(form(), "importButton")->isHidden());
    EXPECT_TRUE(Child<QLabel>(form(), "newMediaNotice")->isHidden());
    EXPECT_FALSE(form().DriveChecks().Running());
  }
  // Declared before the windows, whose initializer hands this pointer to the services: members are
  // built in the order of declaration.
  std::shared_ptr<ScriptedDrives> drives_ = std::make_shared<ScriptedDrives>();
  Windows windows{[this](WindowServices &services) {
    services.driveCheck.drives = drives_;
    // Keeps the forty attempts of a check without drives well within the five seconds RunCheck
    // allows.
    services.driveCheck.pauseMs = 1;
  }};
  std::vector<bool> blinkStates;
};

TEST_F(DriveCheck, NoDriveEndsSilentlyAfterFortyBlinkingAttempts) {
  ScriptedDrives &drives = Script({{}});
  RunCheck();
  EXPECT_EQ(drives.calls, 40);
  ASSERT_EQ(blinkStates.size(), 40u);
  for (std::size_t i = 0; i < blinkStates.size(); ++i) {
    // Index 0 is attempt 1 and expects a hidden notice, index 39 is attempt 40 and expects a shown
    // one. The check therefore has to hide the notice itself when it ends, which ExpectTabRestored
    // looks at.
    EXPECT_EQ(blinkStates[i], i % 2 == 1) << "attempt " << i + 1; // hidden, shown, hidden ...
  }
  EXPECT_TRUE(windows.prompts.informed.isEmpty());
  EXPECT_TRUE(windows.prompts.asked.isEmpty());
  ExpectTabRestored();
}

TEST_F(DriveCheck, SeveralDrivesGiveTheOnlyOneDeviceMessage) {
  Script({{}, {"/media/a", "/media/b"}});
  RunCheck();
  EXPECT_EQ(windows.prompts.informed, QStringList({kSeveral}));
  EXPECT_TRUE(windows.prompts.asked.isEmpty());
  ExpectTabRestored();
}

TEST_F(DriveCheck, OneDriveAskedAndDeclinedKeepsTheOptions) {
  ScriptedDrives &drives = Script({{}, {}, {}, {"/media/card"}});
  // Ticked beforehand to tell the two answers apart: declining leaves it ticked, while accepting
  // clears it and goes back to the first tab.
  Child<QCheckBox>(form(), "zipBox")->setChecked(true);
  windows.prompts.answer = false;
  RunCheck();
  EXPECT_EQ(drives.calls, 4);
  EXPECT_EQ(windows.prompts.asked, QStringList({kQuestion}));
  EXPECT_FALSE(windows.wizard->isVisible());
  EXPECT_TRUE(Child<QCheckBox>(form(), "zipBox")->isChecked());
  ExpectTabRestored();
}

TEST_F(DriveCheck, OneDriveAcceptedOpensTheWizardOnItsRootThenResets) {
  TempFolder card;
  Script({{card.Path()}});
  Child<QCheckBox>(form(), "zipBox")->setChecked(true);
  windows.prompts.answer = true;
  ImportWizard &wizard = *windows.wizard;
  // Set up before RunCheck, because the wizard opens and has to be dismissed while RunCheck is
  // still waiting.
  PressWhenReady cancel(&wizard, "cancelButton");
  RunCheck();
  EXPECT_EQ(wizard.SourceFolder(), card.Path());
  EXPECT_EQ(wizard.result(), QDialog::Rejected);
  EXPECT_FALSE(Child<QCheckBox>(form(), "zipBox")->isChecked());
  EXPECT_EQ(Child<QTabWidget>(form(), "actionPages")->currentIndex(), 0);
}

TEST_F(DriveCheck, NotificationDuringACheckQueuesOneCheckAfterIt) {
  ScriptedDrives &drives = Script({{}, {}, {"/media/a", "/media/b"}});
  bool startedInside = false;
  int checksSeen = 0;
  // Replaces the hook set by Script and arms at each of the three calls of the first check, yet
  // only one more check may come of it.
  drives.onCall = [&] {
    form().DriveChecks().Arm();
    startedInside = startedInside || !form().DriveChecks().Running();
  };
  RunCheck();
  EXPECT_FALSE(startedInside);
  EXPECT_EQ(windows.prompts.informed.size(), 1);
  // The queued check follows the first one.
  drives.onCall = [&] { ++checksSeen; };
  // The call count carries on, so the queued check starts past the end of the script, gets the two
  // drives again and adds the second message.
  EXPECT_TRUE(QTest::qWaitFor([&] { return windows.prompts.informed.size() == 2; }, 5000));
  EXPECT_GE(checksSeen, 1);
  EXPECT_FALSE(form().DriveChecks().Queued());
}

TEST_F(DriveCheck, TheHiddenRecheckButtonStartsACheck) {
  ScriptedDrives &drives = Script({{"/media/a", "/media/b"}});
  Child<QPushButton>(form(), "recheckButton")->click();
  // Two drives end a check at its first attempt, so exactly one call is expected.
  EXPECT_TRUE(QTest::qWaitFor([&] { return drives.calls == 1; }, 2000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form().DriveChecks().Running(); }, 2000));
  EXPECT_EQ(windows.prompts.informed, QStringList({kSeveral}));
}

} // namespace
} // namespace lumora::testing

// The drive check: attempts, blinking, waiting and the outcome, with a lister whose drives
// become ready after a chosen number of attempts.
#include "media/drive_check.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

// Runs RunDriveCheck against a lister that turns ready on a chosen call, with hooks that record
// instead of blinking a label or sleeping. The lister's call count lasts as long as the object, so
// each case builds a fresh one, and the hooks write to locals of the same loop turn that the
// expectations then read.
class ScriptedLister : public DriveLister {
public:
  ScriptedLister(int readyOnAttempt, std::vector<std::string> drives)
      : readyOnAttempt_(readyOnAttempt), drives_(std::move(drives)) {}
  std::vector<std::string> ListDrives() override {
    ++calls_;
    // Without the first condition a value of 0 would be ready on the very first call, as 1 >= 0
    // holds.
    if (readyOnAttempt_ > 0 && calls_ >= readyOnAttempt_) {
      return drives_;
    }
    return {};
  }

private:
  int readyOnAttempt_; // 0: never
  std::vector<std::string> drives_;
  int calls_ = 0;
};

TEST(RunDriveCheck, AttemptsBlinkingAndOutcome) {
  struct Case {
    int readyOnAttempt;
    std::vector<std::string> drives;
    DriveCheckOutcome outcome;
    int attempts;
    const char *why;
  };
  const Case cases[] = {
      {0, {"/media/card"}, DriveCheckOutcome::None, 40, "never ready"},
      {16, {"/media/card"}, DriveCheckOutcome::One, 16, "ready after about 3 seconds"},
      {40, {"/media/card"}, DriveCheckOutcome::One, 40, "ready on the last attempt"},
      {41, {"/media/card"}, DriveCheckOutcome::None, 40, "ready one attempt too late"},
      {1, {"/media/a", "/media/b"}, DriveCheckOutcome::Several, 1, "two drives at once"},
  };
  for (const Case &c : cases) {
    ScriptedLister lister(c.readyOnAttempt, c.drives);
    bool shown = false;
    int toggles = 0;
    int hides = 0;
    std::vector<int> waits;
    DriveCheckHooks hooks;
    hooks.toggleBlink = [&] {
      shown = !shown;
      ++toggles;
    };
    hooks.wait = [&](int ms) { waits.push_back(ms); };
    hooks.hideBlink = [&] {
      shown = false;
      ++hides;
    };

    const DriveCheckResult result = RunDriveCheck(lister, hooks);
    const bool found = c.outcome != DriveCheckOutcome::None;
    EXPECT_EQ(result.outcome, c.outcome) << c.why;
    EXPECT_EQ(result.attempts, c.attempts) << c.why;
    EXPECT_EQ(result.drives, found ? c.drives : std::vector<std::string>{}) << c.why;
    // The attempt that finds drives does not toggle: ready on 16 gives 15 toggles, never ready
    // gives 40.
    EXPECT_EQ(toggles, found ? c.attempts - 1 : c.attempts) << c.why;
    EXPECT_EQ(waits, std::vector<int>(toggles, kDriveCheckWaitMs)) << c.why;
    EXPECT_EQ(hides, found ? 1 : 0) << c.why;
    // After 40 failed attempts the even number of toggles leaves the label hidden without
    // hideBlink, while 15 toggles leave it shown until hideBlink clears it.
    EXPECT_FALSE(shown) << c.why; // the label ends hidden in every case
  }
}

TEST(RunDriveCheck, EmptyHooksAreSkipped) {
  // Two failed attempts and then a hit, so the run passes the points of all three hooks.
  ScriptedLister lister(3, {"/media/card"});
  const DriveCheckResult result = RunDriveCheck(lister, DriveCheckHooks{});
  EXPECT_EQ(result.outcome, DriveCheckOutcome::One);
  EXPECT_EQ(result.attempts, 3);
}

} // namespace
} // namespace lumora

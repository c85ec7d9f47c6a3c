// The drive check on its own: attempts, blinking and the outcome, with a lister whose drives
// become ready after a chosen number of attempts.
#include "gui_support.h"
#include "main/drive_check.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace lumora::testing {
namespace {

// Counts the calls and returns no drives until the chosen one: with 16, calls 1 to 15 give an
// empty list and call 16 gives the drives.
class ScriptedLister : public DriveLister {
public:
  ScriptedLister(int readyOnAttempt, std::vector<std::string> drives)
      : readyOnAttempt_(readyOnAttempt), drives_(std::move(drives)) {}
  std::vector<std::string> ListDrives() override {
    ++calls;
    // The test for 0 is needed because calls >= 0 would hold on the first call.
    if (readyOnAttempt_ > 0 && calls >= readyOnAttempt_) {
      return drives_;
    }
    return {};
  }
  int calls = 0;

private:
  int readyOnAttempt_; // 0: never
  std::vector<std::string> drives_;
};

TEST(DriveCheckAttempts, AttemptsBlinkingAndOutcome) {
  enum class Outcome { None, One, Several };
  struct Case {
    int readyOnAttempt;
    std::vector<std::string> drives;
    Outcome outcome;
    int attempts;
    const char *why;
  };
  const Case cases[] = {
      {0, {"/media/card"}, Outcome::None, 40, "never ready"},
      {16, {"/media/card"}, Outcome::One, 16, "ready after about 3 seconds"},
      {40, {"/media/card"}, Outcome::One, 40, "ready on the last attempt"},
      {41, {"/media/card"}, Outcome::None, 40, "ready one attempt too late"},
      {1, {"/media/a", "/media/b"}, Outcome::Several, 1, "two drives at once"},
  };
  for (const Case &c : cases) {
    auto lister = std::make_shared<ScriptedLister>(c.readyOnAttempt, c.drives);
    QWidget window;
    // 40 is the limit on attempts, which the rows with 40 and 41 test from both sides.
    DriveCheck check({lister, 40, 0}, &window);
    bool shown = false;
    int toggles = 0;
    int ends = 0;
    // Stays None unless CardReady or SeveralDevices is sent, so a check that gives up needs no
    // signal of its own besides Ended.
    Outcome outcome = Outcome::None;
    std::optional<std::string> card;
    QObject::connect(&check, &DriveCheck::StillWaiting, [&] {
      // Stands in for the notice. The signal is expected after each attempt but the last: 39 times
      // when the card never comes, 15 times for attempt 16, not at all for attempt 1.
      shown = !shown;
      ++toggles;
    });
    QObject::connect(&check, &DriveCheck::Ended, [&] {
      shown = false;
      ++ends;
    });
    QObject::connect(&check, &DriveCheck::CardReady, [&](const std::string &root) {
      outcome = Outcome::One;
      card = root;
    });
    QObject::connect(&check, &DriveCheck::SeveralDevices, [&] { outcome = Outcome::Several; });

    check.Arm();
    // The check runs in the event loop, which this wait keeps going; the outcome must be known
    // once it returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends > 0; }, 5000)) << c.why;
    EXPECT_EQ(outcome, c.outcome) << c.why;
    EXPECT_EQ(lister->calls, c.attempts) << c.why;
    if (c.outcome == Outcome::One) {
      EXPECT_EQ(card, c.drives.front()) << c.why;
    }
    // The notice blinks between the attempts, and ends hidden in every case.
    EXPECT_EQ(toggles, c.attempts - 1) << c.why;
    EXPECT_EQ(ends, 1) << c.why;
    // After 39 or 15 toggles the notice would be left showing, so this holds only if Ended hides
    // it.
    EXPECT_FALSE(shown) << c.why;
    EXPECT_FALSE(check.Running()) << c.why;
  }
}

} // namespace
} // namespace lumora::testing

// The progress window: its reset when shown, ProgressLog on its controls, its end states, and the
// runs it starts (a declined overwrite, a failing run).
#include "app/run_mode.h"
#include "common/errors.h"
#include "gui_support.h"
#include "support/temp_folder.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>

namespace lumora::testing {
namespace {

// An empty log splits into one empty string, not an empty list, so tests for an empty log compare
// toPlainText() instead of counting these lines.
QStringList LogLines(const TFormReport &w) {
  return w.Memo1->toPlainText().split(QLatin1Char('\n'));
}

// Gives each test its own window with scripted prompts and default options. Tests show it through
// ShowStopped() and then either drive its controls directly or call Timer1Timer() to run a
// conversion at a known moment.
class ReportWindow : public ::testing::Test {
protected:
  void SetUp() override {
    // Questions and errors go through these functions, so a run started by a test can be answered
    // from `prompts.answer` and checked in `prompts.asked` and `prompts.errors`.
    window.prompts = prompts.Prompts();
    window.PrepareConversion(ConversionOptions{});
  }
  // Runs after a failed ASSERT too, so a timer that a test left armed cannot start a run later.
  void TearDown() override {
    window.Timer1->stop();
    window.Timer2->stop();
    window.hide();
  }
  // Shows the window as a starter does, without letting its run start.
  void ShowStopped(RunMode mode) {
    // The mode must be set before show(), because showing arms the timer of the mode in force at
    // that moment.
    SetRunMode(mode);
    window.show();
    // A timer fires only from the event loop, which gets no turn between show() and here, so the
    // run cannot have begun.
    window.Timer1->stop();
    window.Timer2->stop();
  }
  // Declared before the window and so destroyed after it, as the window's prompt functions record
  // into this object.
  PromptLog prompts;
  TFormReport window;
};

TEST_F(ReportWindow, ShowingResetsTheWindowAndArmsOnlyTheTimerOfTheRunMode) {
  for (const RunMode mode : {RunMode::Import, RunMode::Conversion}) {
    // Leave the window in a finished, cancelled state with a log and a bar.
    window.BtnCancel->click();
    window.SetProgress(1, 5, 1);
    window.AddLine("old line");
    // After a cancel, Finish() leaves OK and Label3 showing and Label2 hidden, the reverse of what
    // is expected below, so those checks pass only if showing really resets them.
    window.Finish("old summary");
    window.hide();

    SetRunMode(mode);
    window.show();
    // Read before the timers are stopped; in each pass one of the two must be active and the other
    // idle.
    EXPECT_EQ(window.Timer1->isActive(), mode == RunMode::Conversion);
    EXPECT_EQ(window.Timer2->isActive(), mode == RunMode::Import);
    window.Timer1->stop();
    window.Timer2->stop();
    EXPECT_TRUE(window.Memo1->toPlainText().isEmpty());
    EXPECT_EQ(window.Label1->text(), "In progress, please wait...");
    EXPECT_FALSE(window.CancelRequested());
    EXPECT_TRUE(window.BtnOK->isHidden());
    EXPECT_TRUE(window.BtnCancel->isHidden());
    EXPECT_TRUE(window.ProgressBar1->isHidden());
    EXPECT_FALSE(window.Label2->isHidden());
    EXPECT_TRUE(window.Label3->isHidden());
    // show() does nothing on a visible widget, so the window has to be hidden for the next pass to
    // reset it and arm a timer.
    window.hide();
  }
}

TEST_F(ReportWindow, ProgressShowsBarAndCancelAndCountsPastTheEnds) {
  ShowStopped(RunMode::Import);
  window.SetProgress(1, 3, 0); // the import run starts below the minimum: an empty bar
  EXPECT_FALSE(window.ProgressBar1->isHidden());
  EXPECT_FALSE(window.BtnCancel->isHidden());
  EXPECT_TRUE(window.BtnOK->isHidden());
  EXPECT_EQ(window.ProgressBar1->minimum(), 1);
  EXPECT_EQ(window.ProgressBar1->maximum(), 3);
  // QProgressBar ignores a value outside its range, so the test asks only for something below the
  // minimum, not for exactly 0.
  EXPECT_LT(window.ProgressBar1->value(), 1);
  // Five steps over the range 1 to 3: the first brings the empty bar to 1, the next two to 2 and
  // 3, and the two surplus steps stay at 3.
  const int expected[] = {1, 2, 3, 3, 3};
  for (const int value : expected) {
    window.StepProgress();
    EXPECT_EQ(window.ProgressBar1->value(), value);
  }
}

TEST_F(ReportWindow, LogLinesAndAppending) {
  ShowStopped(RunMode::Conversion);
  window.AppendToLastLine("first"); // an empty log: the text becomes the first line
  window.AddLine("a.jpg");
  window.AppendToLastLine(" !!! Error. Bad format?");
  window.AddLine("b.jpg");
  // Comparing the whole list also shows that no blank line slips in and that "b.jpg" starts a line
  // of its own after the appended text.
  EXPECT_EQ(LogLines(window), QStringList({"first", "a.jpg !!! Error. Bad format?", "b.jpg"}));
  window.SetStatus("Working");
  EXPECT_EQ(window.Label1->text(), "Working");
}

TEST_F(ReportWindow, FinishShowsTheSummaryOrTheCancel) {
  // Both passes use the same window, so the second also depends on showing it to clear the first
  // log and the OK state.
  for (const bool cancel : {false, true}) {
    ShowStopped(RunMode::Conversion);
    window.SetProgress(1, 2, 1);
    window.AddLine("a.jpg");
    if (cancel) {
      // The click only records the request; the window stays open until Finish() turns it into the
      // cancelled end state.
      window.BtnCancel->click();
    }
    EXPECT_EQ(window.CancelRequested(), cancel);
    window.Finish("Finished: 1 pictures processed, 0 errors.");
    const QStringList lines = LogLines(window);
    // The picture, the separator and the closing line. A shorter list has to stop the test, since
    // at() needs a valid index.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(1), "---");
    // A cancel replaces the summary passed to Finish().
    EXPECT_EQ(lines.at(2),
              cancel ? "PROCESS CANCELED !" : "Finished: 1 pictures processed, 0 errors.");
    EXPECT_EQ(window.Label1->text(), cancel ? "Process canceled." : "All done.");
    EXPECT_FALSE(window.BtnOK->isHidden());
    EXPECT_TRUE(window.BtnCancel->isHidden());
    EXPECT_TRUE(window.ProgressBar1->isHidden());
    EXPECT_TRUE(window.Label2->isHidden());
    EXPECT_FALSE(window.Label3->isHidden());
    window.BtnOK->click();
    EXPECT_FALSE(window.isVisible());
    // OK gives Accepted after a cancelled run too, so the result tells how the window was closed,
    // not whether the run completed.
    EXPECT_EQ(window.result(), QDialog::Accepted);
  }
}

TEST_F(ReportWindow, EscapeDoesNotCloseTheWindowDuringARun) {
  ShowStopped(RunMode::Conversion);
  // QDialog calls reject() when Escape is pressed, so calling it stands for the key.
  window.reject();
  EXPECT_TRUE(window.isVisible());
  window.Finish("done");
  window.reject();
  EXPECT_FALSE(window.isVisible());
}

TEST_F(ReportWindow, DeclinedOverwriteClosesTheWindowWithCancel) {
  TempFolder temp;
  const std::string source = temp / "Smith Pictures";
  // The output folder is named after the source folder plus " Revised" and lies inside it. As it
  // already exists, the run has to ask before it writes.
  std::filesystem::create_directories(source + "/Smith Pictures Revised");
  ConversionOptions options;
  options.SourceFolder = source;
  window.PrepareConversion(options);
  prompts.answer = false;

  ShowStopped(RunMode::Conversion);
  // Called in place of the stopped timer; the run is over when it returns, so its outcome can be
  // checked at once.
  window.Timer1Timer();
  ASSERT_EQ(prompts.asked.size(), 1);
  EXPECT_EQ(prompts.asked.at(0),
            "Do you wish to overwrite the previously reduced pictures located in this folder?");
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.result(), QDialog::Rejected);
  EXPECT_TRUE(window.Memo1->toPlainText().isEmpty());
}

TEST_F(ReportWindow, AFailingRunIsReportedAndTheWindowCanBeClosed) {
  TempFolder temp;
  const std::string source = temp / "Pictures";
  std::filesystem::create_directories(source + "/Pictures Revised");
  ConversionOptions options;
  options.SourceFolder = source;
  window.PrepareConversion(options);
  // The overwrite question is the run's first step; a failure there leaves the run.
  window.prompts.askYesNo = [](QWidget *, const QString &) -> bool {
    // The window has to catch this inside Timer1Timer(); otherwise it would escape into the test.
    // Only the question is replaced, so the error box is still recorded in `prompts`.
    throw LumoraError("The device is not ready");
  };

  ShowStopped(RunMode::Conversion);
  window.Timer1Timer();
  EXPECT_EQ(prompts.errors, QStringList({"The device is not ready"}));
  EXPECT_EQ(LogLines(window).last(), "Error: The device is not ready");
  // Unlike a declined overwrite, a failure keeps the window open so that its log can be read.
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.BtnOK->isHidden());
  EXPECT_TRUE(window.BtnCancel->isHidden());
  window.BtnOK->click();
  EXPECT_FALSE(window.isVisible());
}

// What the terminal says of a run is in the window too: a picture decoded only in part is marked
// on its own log line, and an output folder whose name cannot exist is one error box.
TEST_F(ReportWindow, ADamagedPictureIsMarkedAndAnImpossibleOutputFolderIsOneBox) {
  TempFolder temp;
  const std::string source = temp / "Pictures";
  std::filesystem::create_directories(source);
  std::filesystem::copy_file(std::string(LUMORA_TESTDATA) + "/jpeg/damaged/truncated-in-scan.jpg",
                             source + "/cut.jpg");
  ConversionOptions options;
  options.SourceFolder = source;
  window.PrepareConversion(options);
  ShowStopped(RunMode::Conversion);
  window.Timer1Timer();
  EXPECT_TRUE(LogLines(window).contains("cut.jpg !!! Warning. Damaged, decoded in part."))
      << window.Memo1->toPlainText().toStdString();
  // A picture decoded in part counts as processed, and its warning does not add to the errors.
  EXPECT_EQ(LogLines(window).last(), "Finished: 1 pictures processed, 0 errors.");
  EXPECT_TRUE(prompts.errors.isEmpty());
  window.BtnOK->click();

  // The folder's own name of 250 characters is allowed, but " Revised" adds 8, and 258 is over the
  // usual limit of 255.
  const std::string longName = temp / std::string(250, 'F');
  std::filesystem::create_directories(longName);
  std::filesystem::copy_file(std::string(LUMORA_TESTDATA) + "/jpeg/good/baseline-420.jpg",
                             longName + "/a.jpg");
  options.SourceFolder = longName;
  window.PrepareConversion(options);
  ShowStopped(RunMode::Conversion);
  window.Timer1Timer();
  const QString error = QString::fromStdString(
      "Cannot create the output folder \"" + longName + "/" + std::string(250, 'F') +
      " Revised\": its name is longer than the file system allows");
  // The first half left this list empty, so equality means exactly one box.
  EXPECT_EQ(prompts.errors, QStringList({error}));
  EXPECT_EQ(LogLines(window), QStringList({"Error: " + error}));
  EXPECT_FALSE(window.BtnOK->isHidden());
  // Only a.jpg is left in the source, so the failed run created nothing there.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(longName),
                          std::filesystem::directory_iterator()),
            1);
}

} // namespace
} // namespace lumora::testing

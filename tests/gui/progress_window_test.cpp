// The progress window running jobs on its worker thread: its reset, ProgressLog on its controls
// while the job runs, the end texts with and without errors, the overwrite question asked on
// the window thread while the run waits, a failing run, and the keys that close it.
#include "app/text_colours.h"
#include "common/errors.h"
#include "common/paths.h"
#include "common/run_lock.h"
#include "conversion/conversion_options.h"
#include "gui_support.h"
#include "support/folder_names.h"
#ifndef _WIN32
#include "faults/fault_support.h"
#endif
#include "support/temp_folder.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>

namespace lumora::testing {
namespace {

class ProgressWindowTest : public ::testing::Test {
protected:
  template <typename Widget> Widget *Control(const char *name) {
    return Child<Widget>(window, name);
  }
  QString Status() { return Control<QLabel>("statusLine")->text(); }
  // Looks at the control's own hidden flag, so the answer doesn't change when the window around it
  // is closed.
  bool Shown(const char *name) { return !Control<QWidget>(name)->isHidden(); }
  // Declared before the window, which is built with services made from it, and so also destroyed
  // after it.
  PromptLog prompts;
  ProgressWindow window{TestServices(prompts)};
};

TEST_F(ProgressWindowTest, TheJobReportsThroughTheWindowWhileItRuns) {
  // A first run leaves a finished, cancelled window behind; the second starts from a reset one.
  PressWhenReady ok(&window, "okButton");
  // Leaves behind what the second run must clear: a bar in use, three log lines and a visible
  // "Ok".
  window.Run([](ProgressLog &log, Confirmation &) {
    log.SetProgress(1, 5, 1);
    log.AddLine("old line");
    WriteClosingLines(log, "old summary");
    return RunOutcome{};
  });

  // The two flags make the threads take turns. The job touches nothing until the window thread has
  // looked at the reset window and set started, then waits after its third line until the midway
  // checks set release. Without them the job could change the controls before they are looked at.
  std::atomic<bool> started = false;
  std::atomic<bool> release = false;
  // Starts as true, the wrong answer, so the test also fails if the job never gets to set it.
  std::atomic<bool> jobThreadIsWindowThread = true;
  bool sawReset = false;
  OnceWhen start([&] { return window.isVisible(); },
                 [&] {
                   sawReset = Status() == "In progress, please wait..." && !Shown("okButton") &&
                              !Shown("cancelButton") && !Shown("progressBar") &&
                              Shown("runningNotice") && !Shown("finishedNotice") &&
                              Control<QPlainTextEdit>("logView")->toPlainText().isEmpty();
                   started = true;
                 });
  // The third line is the last thing the job reports before it waits, so the status and the bar
  // are already set when it shows up. The first run left three lines too ("old line", "---", "old
  // summary"), so this also relies on the log being emptied at the start.
  OnceWhen midway([&] { return LogLines(window).size() >= 3; },
                  [&] {
                    EXPECT_EQ(LogLines(window),
                              QStringList({"first", "a.jpg !!! Error. Bad format?", "b.jpg"}));
                    EXPECT_EQ(Status(), "Working");
                    auto *bar = Control<QProgressBar>("progressBar");
                    EXPECT_TRUE(Shown("progressBar"));
                    EXPECT_TRUE(Shown("cancelButton"));
                    EXPECT_FALSE(Shown("okButton"));
                    EXPECT_EQ(bar->minimum(), 1);
                    EXPECT_EQ(bar->maximum(), 3);
                    EXPECT_EQ(bar->value(), 3); // stepped past the end: a full bar
                    EXPECT_TRUE(window.Running());
                    release = true;
                  });
  PressWhenReady ok2(&window, "okButton");
  // The job captures the test's locals by reference. That holds because Run returns only after the
  // job has ended and the window has closed.
  const int result = window.Run([&](ProgressLog &log, Confirmation &) {
    jobThreadIsWindowThread = QThread::currentThread() == qApp->thread();
    while (!started) {
      QThread::msleep(1);
    }
    log.SetProgress(1, 3, 0); // the import run starts below the minimum: an empty bar
    // Five steps from 0 would reach 5 in a range that ends at 3, and the midway check expects the
    // bar to stand at 3.
    for (int i = 0; i < 5; ++i) {
      log.StepProgress();
    }
    log.AppendToLastLine("first"); // an empty log: the text becomes the first line
    log.AddLine("a.jpg");
    log.AppendToLastLine(" !!! Error. Bad format?");
    log.SetStatus("Working");
    // Has to stay the last report before the wait: moved above SetStatus, it could let the midway
    // checks run before the status has changed.
    log.AddLine("b.jpg");
    while (!release) {
      QThread::msleep(1);
    }
    WriteClosingLines(log, "Finished.");
    return RunOutcome{};
  });
  EXPECT_TRUE(sawReset);
  EXPECT_TRUE(midway.done);
  EXPECT_FALSE(jobThreadIsWindowThread);
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_FALSE(window.Running());
  // Skips the three lines already checked midway and leaves what WriteClosingLines added, a
  // separator and the summary.
  EXPECT_EQ(LogLines(window).mid(3), QStringList({"---", "Finished."}));
}

// Each way a run can end, through a real conversion or import: the notice, the status line, the
// notice's colour (readable on the window's background), and the reasons under the pictures.
TEST_F(ProgressWindowTest, TheEndSaysHowTheRunWent) {
  enum class Kind { Convert, Import };
  enum class Tone { Done, Neutral, Warning, Error };
  struct Case {
    const char *label;
    Kind kind;
    std::function<void(const std::string &folder)> fill;
    bool cancel;
    // Compared as a beginning only, so that "Cancelled after " can be followed by however many
    // pictures were done; the status below is compared whole.
    const char *notice; // with %1 for the folder
    const char *status;
    Tone tone;
    const char *reasonLine; // a line the log must hold, or ""
  };
  const std::string good = std::string(LUMORA_TESTDATA) + "/jpeg/good/baseline-420.jpg";
  const std::string damaged = std::string(LUMORA_TESTDATA) + "/jpeg/damaged/truncated-in-scan.jpg";
  // The returned function outlives this call, so it keeps its own copy of n. It refers to the path
  // good, which lives as long as the test.
  const auto copies = [&good](int n) {
    return [&good, n](const std::string &folder) {
      for (int i = 0; i < n; ++i) {
        std::filesystem::copy_file(good, folder + "/p" + std::to_string(i) + ".jpg");
      }
    };
  };
  const Case cases[] = {
      {"done", Kind::Convert, copies(2), false, "Process is completed.", "All done.", Tone::Done,
       ""},
      {"warnings", Kind::Convert,
       [&](const std::string &folder) { std::filesystem::copy_file(damaged, folder + "/cut.jpg"); },
       false, "Finished with 1 warning.", "Finished with 1 warning.", Tone::Warning,
       "      damaged, decoded in part"},
      {"errors", Kind::Convert,
       [&](const std::string &folder) {
         // One good picture next to the bad one, so the run ends with one error without having
         // failed altogether.
         copies(1)(folder);
         WriteBytes(folder + "/bad.jpg", "no picture at all");
       },
       false, "Finished with 1 error.", "Finished with 1 error.", Tone::Error,
       "      not a JPEG picture"},
      {"cancelled", Kind::Convert, copies(40), true, "Cancelled after ", "Process canceled.",
       Tone::Neutral, ""},
      {"nothing to do", Kind::Convert, [](const std::string &) {}, false,
       "No pictures found in %1.", "No pictures found.", Tone::Neutral, ""},
      {"import done", Kind::Import, copies(2), false, "Process is completed.", "All done.",
       Tone::Done, ""},
      {"import of an empty card", Kind::Import, [](const std::string &) {}, false,
       "No pictures found in %1.", "No pictures found.", Tone::Neutral, ""},
  };
  // The desktop's palette as it is, a dark one and a high-contrast one: each end reads on each.
  const auto paletteOf = [](QColor window, QColor text) {
    // Starts from the application's palette and replaces six roles, three for backgrounds and
    // three for text; the other roles keep the desktop's colours.
    QPalette palette = QApplication::palette();
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
      palette.setColor(role, window);
    }
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      palette.setColor(role, text);
    }
    return palette;
  };
  // The palette belongs to the whole application and would carry over into later tests, so it is
  // kept here and put back at the end. The checks in between are EXPECTs, which go on after a
  // failure; an ASSERT would return before the palette is restored.
  const QPalette desktop = QApplication::palette();
  const QPalette palettes[] = {desktop,
                               paletteOf(QColor(0x2b, 0x2b, 0x2b), QColor(0xee, 0xee, 0xee)),
                               paletteOf(Qt::black, Qt::white)};
  for (const QPalette &palette : palettes) {
    QApplication::setPalette(palette);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.label) + " on " +
                   palette.color(QPalette::Window).name().toStdString());
      TempFolder temp;
      const std::string folder = temp / "Pictures";
      std::filesystem::create_directories(folder);
      c.fill(folder);
      // Made for every case, but its condition holds only where the case asks for a cancel. The 40
      // pictures of that case give the click time to land before the run is over.
      OnceWhen cancel([&] { return c.cancel && Shown("cancelButton"); },
                      [&] { Control<QPushButton>("cancelButton")->click(); });
      QString notice;
      QString status;
      QColor colour;
      QColor background;
      // The texts and colours are copied out while the window is still open at its end state, and
      // compared after Run has returned.
      OnceWhen end([&] { return Shown("okButton"); },
                   [&] {
                     auto *label = Control<QLabel>("finishedNotice");
                     notice = label->text();
                     status = Status();
                     colour = label->palette().color(QPalette::WindowText);
                     background = window.palette().color(QPalette::Window);
                     // The run let its folder go when it ended, not when "Ok" closes the window.
                     RunLock another;
                     EXPECT_EQ(another.Add(folder, LockUse::Exclusive), LockResult::Locked);
                     EXPECT_FALSE(Shown("runningNotice"));
                     EXPECT_FALSE(Shown("cancelButton"));
                     // Comes last because it closes the window; the looks above need it open.
                     QTest::keyClick(&window, Qt::Key_Return); // Enter presses "Ok"
                   });
      int result = 0;
      if (c.kind == Kind::Convert) {
        ConversionOptions options;
        options.SourceFolder = folder;
        result = window.Run(ConversionJob(options));
      } else {
        ImportOptions options;
        options.Operation = ImportOperation::Copy;
        options.SourceFolder = folder;
        options.DestinationFolder = AppendSeparator(temp / "Imported");
        std::filesystem::create_directories(temp / "Imported");
        ImportScan scan;
        // Stands in for a scan of the card: every file gets the same fixed time, and an empty
        // folder gives a scan without pictures. The order of the directory listing doesn't matter,
        // as only the end of the run is checked.
        for (const auto &entry : std::filesystem::directory_iterator(folder)) {
          ImportPicture picture;
          picture.Path = entry.path().string();
          picture.Time = {2020, 1, 1, 12, 0, 0};
          scan.Pictures.push_back(picture);
        }
        result = window.Run(ImportJob(options, scan));
      }
      EXPECT_EQ(result, QDialog::Accepted);
      // Only the texts with %1 change here; the others pass through as they are.
      const QString expected =
          QString::fromUtf8(c.notice).replace(QStringLiteral("%1"), QString::fromStdString(folder));
      EXPECT_TRUE(notice.startsWith(expected)) << notice.toStdString();
      EXPECT_EQ(status, QString::fromUtf8(c.status).replace(QStringLiteral("%1"),
                                                            QString::fromStdString(folder)));
      if (c.cancel) {
        // The count of pictures done depends on when the click landed, but the total must be the
        // 40 that were copied.
        EXPECT_TRUE(notice.endsWith(" of 40 pictures.")) << notice.toStdString();
      }
      if (*c.reasonLine != '\0') {
        EXPECT_TRUE(LogLines(window).contains(QString::fromUtf8(c.reasonLine)))
            << LogLines(window).join('\n').toStdString();
      }
      // Readable, and of the end's hue: green done, orange warnings, red errors, the text's own
      // colour for an end that is neither.
      EXPECT_GE(ContrastRatio(colour, background), 4.5);
      switch (c.tone) {
      case Tone::Done:
        EXPECT_TRUE(colour.green() > colour.red() && colour.green() > colour.blue());
        break;
      case Tone::Warning:
        // The order of the channels tells orange from red. A colour of (200, 120, 0) passes here
        // but fails the error check, as 200 is not more than twice 120; (200, 40, 40) passes that
        // one and fails here, as its green is not above its blue.
        EXPECT_TRUE(colour.red() > colour.green() && colour.green() > colour.blue());
        break;
      case Tone::Error:
        EXPECT_TRUE(colour.red() > 2 * colour.green() && colour.red() > 2 * colour.blue());
        break;
      case Tone::Neutral:
        // Compared with the window's own text colour, which changes with each palette, so no fixed
        // colour would do.
        EXPECT_EQ(colour, window.palette().color(QPalette::WindowText));
        break;
      }
    }
  }
  QApplication::setPalette(desktop);
}

#ifndef _WIN32
// A card that is read-only and a disk that fills up: the window says which folder and why, once,
// instead of failing every picture, and the reason of the picture that failed stands under it.
TEST_F(ProgressWindowTest, AReadOnlyCardOrAFullDiskIsOneMessageNamingTheFolder) {
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full disk" : "read-only card");
    TempFolder temp;
    // Declared after the temporary folder and so destroyed before it, while the mount point still
    // exists.
    Mount mount;
    const std::string card = temp / "card";
    std::filesystem::create_directories(card);
    if (full && !mount.Tmpfs(card, 1024)) {
      GTEST_SKIP() << mount.error;
    }
    const std::string source = card + "/DCIM";
    std::filesystem::create_directories(source);
    for (int i = 0; i < 6; ++i) {
      // Written before the card is filled or made read-only, since neither state would let them be
      // written later. Noise compresses badly, which keeps the files large.
      WriteNoiseJpeg(source + "/p" + std::to_string(i) + ".jpg", 2000, 1500);
    }
    if (full) {
      FillLeaving(card + "/ballast", 64 << 10);
    } else if (!mount.ReadOnlyBind(card)) {
      GTEST_SKIP() << mount.error;
    }
    // The prompts belong to the fixture and last through both passes. The read-only pass leaves
    // one error, which would fail the full disk's check for none.
    prompts.errors.clear();
    QString notice;
    OnceWhen end([&] { return Shown("okButton"); },
                 [&] {
                   notice = Control<QLabel>("finishedNotice")->text();
                   Control<QPushButton>("okButton")->click();
                 });
    ConversionOptions options;
    options.SourceFolder = source;
    // Without a reduction the converted noise pictures stay large, so the little space left on the
    // full disk runs out.
    options.reduceTo = ReduceTo::None;
    window.Run(ConversionJob(options));
    const std::string output = source + "/DCIM Revised";
    if (full) {
      // Only the beginning and the end are compared; the part between them is left open, so the
      // test doesn't depend on how many pictures were written.
      EXPECT_TRUE(notice.startsWith(QString::fromStdString("The disk of " + output + " is full: ")))
          << notice.toStdString();
      EXPECT_TRUE(notice.endsWith(" not converted.")) << notice.toStdString();
      EXPECT_TRUE(LogLines(window).contains("      No space left on device"))
          << LogLines(window).join('\n').toStdString();
      EXPECT_TRUE(prompts.errors.isEmpty());
    } else {
      const QString message = QString::fromStdString("Cannot create the output folder \"" + output +
                                                     "\": Read-only file system");
      EXPECT_EQ(notice, message);
      EXPECT_EQ(prompts.errors, QStringList({message}));
    }
    // On the full disk the first picture that fails ends the run, so one of six is marked instead
    // of each remaining one. On the read-only card the output folder already fails, so no picture
    // is tried.
    EXPECT_EQ(LogLines(window).filter(" !!! Error.").size(), full ? 1 : 0);
  }
}
#endif

// Counts regular files directly in the folder, without entering subfolders. A folder that doesn't
// exist makes the iterator throw instead of giving 0.
std::size_t FilesIn(const std::string &folder) {
  std::size_t count = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    count += entry.is_regular_file() ? 1 : 0;
  }
  return count;
}

TEST_F(ProgressWindowTest, TheOverwriteQuestionIsAskedOnTheWindowThreadAndWaitsForItsAnswer) {
  for (const bool yes : {true, false}) {
    TempFolder temp;
    const std::string source = temp / "Smith Pictures";
    WritePictures(source, 2);
    // The existing output folder alone brings up the question, even though it is empty. That also
    // makes the later counts plain: two files after a yes, none after a no.
    std::filesystem::create_directories(source + "/Smith Pictures Revised");
    bool askedOnWindowThread = false;
    QStringList asked;
    // Takes the place of the fixed answer, because the thread and the parent can only be seen
    // while the question is being asked. It refers to locals of this pass, so each pass sets its
    // own.
    prompts.ask = [&](QWidget *parent, const QString &text) {
      askedOnWindowThread = QThread::currentThread() == qApp->thread() && parent == &window;
      asked << text;
      return yes;
    };
    PressWhenReady ok(&window, "okButton");
    ConversionOptions options;
    options.SourceFolder = source;
    const int result = window.Run(ConversionJob(options));
    // An ASSERT, since the next check reads the first entry, which must exist.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.at(0), QString::fromStdString(
                               "Do you wish to overwrite the previously reduced pictures located "
                               "in this folder?\n\n" +
                               NativePath(source + "/Smith Pictures Revised")));
    EXPECT_TRUE(askedOnWindowThread);
    if (yes) {
      EXPECT_EQ(result, QDialog::Accepted);
      EXPECT_EQ(LogLines(window).last(), "Finished: 2 pictures processed, 0 errors.");
      EXPECT_EQ(FilesIn(source + "/Smith Pictures Revised"), 2u);
    } else {
      // Declined: the window closes at once, nothing written.
      EXPECT_EQ(result, QDialog::Rejected);
      EXPECT_TRUE(Control<QPlainTextEdit>("logView")->toPlainText().isEmpty());
      EXPECT_EQ(FilesIn(source + "/Smith Pictures Revised"), 0u);
    }
    EXPECT_FALSE(window.isVisible());
  }
}

TEST_F(ProgressWindowTest, AFailingRunIsReportedAndTheWindowCanBeClosed) {
  bool escapeIgnored = false;
  // Waits for the recorded error box rather than for "Ok", so the log, the status and the buttons
  // are looked at once the failure has been reported.
  OnceWhen failed([&] { return !prompts.errors.isEmpty(); },
                  [&] {
                    EXPECT_EQ(LogLines(window).last(), "Error: The device is not ready");
                    EXPECT_EQ(Status(), "Process stopped by an error.");
                    EXPECT_TRUE(Shown("okButton"));
                    EXPECT_FALSE(Shown("cancelButton"));
                    QTest::keyClick(&window, Qt::Key_Escape); // closable now, also by Escape
                  });
  // The job waits for this to be done before it throws, so both attempts to close surely fall
  // within the run.
  OnceWhen running([&] { return window.isVisible() && window.Running(); },
                   [&] {
                     QTest::keyClick(&window, Qt::Key_Escape); // no way out during the run
                     window.close();
                     // Taken after both Escape and close(), so it is true only if neither of them
                     // closed the window.
                     escapeIgnored = window.isVisible();
                   });
  const int result = window.Run([&](ProgressLog &log, Confirmation &) -> RunOutcome {
    log.SetProgress(1, 2, 1);
    while (!running.done) {
      QThread::msleep(1);
    }
    // Thrown on the worker thread and expected on the window's side twice: as it is in the error
    // box, and after "Error: " in the log. A failed run still returns Accepted once closed; a
    // declined overwrite question returns Rejected.
    throw LumoraError("The device is not ready");
  });
  EXPECT_TRUE(escapeIgnored);
  EXPECT_EQ(prompts.errors, QStringList({"The device is not ready"}));
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(ProgressWindowTest, TheLogWrapsAndKeepsItsLinesReadingFromTheLeft) {
  // The name starts with right-to-left letters, which would turn the whole line around if its
  // direction were taken from its text.
  const QString arabic = QString::fromUtf8("\xd8\xb5\xd9\x88\xd8\xb1\xd8\xa9_03.jpg");
  // The 200 letters in a row offer no space to break at, so the line wraps fully only if the view
  // may also break inside a word.
  const QString longLine = QStringLiteral("PDF error: Cannot create /media/user/") +
                           QString(200, QLatin1Char('x')) + QStringLiteral("/Lumora.pdf");
  QStringList lines;
  int wrappedLines = 0;
  // This and the line count above start at values that fail the checks, so a look that never
  // happened can't pass.
  Qt::LayoutDirection nameLineDirection = Qt::RightToLeft;
  OnceWhen end([&] { return Shown("okButton"); },
               [&] {
                 auto *log = Control<QPlainTextEdit>("logView");
                 EXPECT_EQ(log->lineWrapMode(), QPlainTextEdit::WidgetWidth);
                 // Blocks are log lines, not the rows they wrap into. The text appended to the
                 // name stays in block 0, so the long line is block 1, and its layout tells how
                 // many rows it takes.
                 const QTextBlock longBlock = log->document()->findBlockByNumber(1);
                 wrappedLines = longBlock.layout()->lineCount();
                 const QTextBlock nameBlock = log->document()->findBlockByNumber(0);
                 nameLineDirection = nameBlock.textDirection();
                 lines = LogLines(window);
                 // Pressed here rather than by a timer of its own, which could close the window
                 // before this look.
                 Control<QPushButton>("okButton")->click();
               });
  window.Run([&](ProgressLog &log, Confirmation &) {
    log.AddLine(arabic.toStdString());
    log.AppendToLastLine(" !!! Error. Bad format?");
    log.AddLine(longLine.toStdString());
    WriteClosingLines(log, "done");
    return RunOutcome{};
  });
  EXPECT_GT(wrappedLines, 1);
  EXPECT_EQ(nameLineDirection, Qt::LeftToRight);
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines.at(0), arabic + " !!! Error. Bad format?");
  EXPECT_EQ(lines.at(1), longLine);
}

// What the terminal says of a conversion is in the window too: a picture decoded only in part is
// marked on its own log line, and an output folder whose name cannot exist is one error box.
TEST_F(ProgressWindowTest, ADamagedPictureIsMarkedAndAnImpossibleOutputFolderIsOneBox) {
  TempFolder temp;
  const std::string source = temp / "Pictures";
  std::filesystem::create_directories(source);
  std::filesystem::copy_file(std::string(LUMORA_TESTDATA) + "/jpeg/damaged/truncated-in-scan.jpg",
                             source + "/cut.jpg");
  ConversionOptions options;
  options.SourceFolder = source;
  {
    // The scope ends the button helper with its run, so that the second run gets a fresh one.
    PressWhenReady ok(&window, "okButton");
    window.Run(ConversionJob(options));
  }
  // Looks for a whole line equal to this text, so the mark must stand on the picture's own line
  // and not on one of its own.
  EXPECT_TRUE(LogLines(window).contains("cut.jpg !!! Warning. Damaged, decoded in part."))
      << LogLines(window).join('\n').toStdString();
  // The damaged picture counts as processed: a warning is not an error, and no box appears for it.
  EXPECT_EQ(LogLines(window).last(), "Finished: 1 pictures processed, 0 errors.");
  EXPECT_TRUE(prompts.errors.isEmpty());

  // The name of 250 letters can still be created, but " Revised" adds 8 and makes 258, more than
  // the 255 that common file systems allow for one name.
  const std::string longName = temp / std::string(250, 'F');
  std::filesystem::create_directories(longName);
  std::filesystem::copy_file(std::string(LUMORA_TESTDATA) + "/jpeg/good/baseline-420.jpg",
                             longName + "/a.jpg");
  options.SourceFolder = longName;
  {
    PressWhenReady ok(&window, "okButton");
    window.Run(ConversionJob(options));
  }
  const QString error = QString::fromStdString(
      "Cannot create the output folder \"" + NativePath(longName + "/" + std::string(250, 'F')) +
      " Revised\": its name is longer than the file system allows");
  // The first run left no error, so this one entry is the only box of both runs.
  EXPECT_EQ(prompts.errors, QStringList({error})) << prompts.errors.join('|').toStdString();
  // The error is the whole log: the lines of the first run are gone, and no picture or closing
  // line follows.
  EXPECT_EQ(LogLines(window), QStringList({"Error: " + error}))
      << LogLines(window).join('|').toStdString();
  // Listed through FolderNames: MinGW's std::filesystem cannot list a path past 260 characters.
  EXPECT_EQ(testing::FolderNames(longName), std::vector<std::string>{"a.jpg"});
}

TEST_F(ProgressWindowTest, AFolderInUseByAnotherRunIsOneBoxAndNothingIsAskedOrWritten) {
  TempFolder temp;
  const std::string source = temp / "Pictures";
  // An existing output folder would normally bring up the overwrite question. That none is asked
  // shows that the lock is tried first.
  std::filesystem::create_directories(source + "/Pictures Revised");
  ConversionOptions options;
  options.SourceFolder = source;
  // Lives until the end of the test and so holds the folder for the whole of the run below.
  RunLock other; // another conversion of the folder
  ASSERT_EQ(other.Add(source, LockUse::Exclusive), LockResult::Locked);
  {
    PressWhenReady ok(&window, "okButton");
    window.Run(ConversionJob(options));
  }
  const QString text = QString::fromStdString("\"" + source + "\" is in use by another Lumora run");
  EXPECT_EQ(prompts.errors, QStringList({text}));
  EXPECT_TRUE(prompts.asked.isEmpty()) << "the other run's outputs are not the user's question";
  EXPECT_EQ(LogLines(window), QStringList({"Error: " + text}));
  // The folder was created empty, so anything in it now would have been written by the refused
  // run.
  EXPECT_TRUE(std::filesystem::is_empty(source + "/Pictures Revised"));
}

} // namespace
} // namespace lumora::testing

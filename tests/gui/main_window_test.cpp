// The main window driven through its controls: defaults, the option rules, the base-name key
// filter and the reset after a conversion run.
#include "app/click_label.h"
#include "app/preference_store.h"
#include "codecs/more_formats.h"
#include "gui_support.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace lumora::testing {
namespace {

// Moves every option away from its default.
void ChangeEveryOption(MainWindow &w) {
  // The reset test is only worth something if each value set here differs from what ExpectDefaults
  // checks: page 1 against 0, quality 75 against 90, layout index 2 against 0. An option added to
  // ExpectDefaults needs its change here too.
  Child<QTabWidget>(w, "optionPages")->setCurrentIndex(1);
  Child<QTabWidget>(w, "actionPages")->setCurrentIndex(1);
  Child<QSlider>(w, "qualitySlider")->setValue(75);
  Child<QRadioButton>(w, "hundredsButton")->setChecked(true);
  // This click unlocks the layout list and the names box, which are disabled while the PDF box is
  // off. The two setters below don't depend on that, since Qt changes a disabled widget from code
  // as well.
  Child<QCheckBox>(w, "pdfBox")->click();
  Child<QComboBox>(w, "pdfLayoutList")->setCurrentIndex(2);
  Child<QCheckBox>(w, "pdfNamesBox")->setChecked(true);
  Child<QCheckBox>(w, "zipBox")->setChecked(true);
  // Takes the check away from the 640 box, which is on by default, so the options read
  // Size1024x768 afterwards.
  Child<QCheckBox>(w, "size1024Box")->click();
  Child<QCheckBox>(w, "renameBox")->click();
  Child<QLineEdit>(w, "baseNameField")->setText(QStringLiteral("Smith, John"));
}

// Checks the defaults twice: first on the widgets, then in the options the window reads from them.
// A control that shows the right value but is read wrongly therefore fails as well. The checksum,
// photo log and more-formats boxes are left out, because they keep the user's choice.
void ExpectDefaults(const MainWindow &w) {
  EXPECT_EQ(Child<QTabWidget>(w, "optionPages")->currentIndex(), 0);
  EXPECT_EQ(Child<QTabWidget>(w, "actionPages")->currentIndex(), 0);
  // The tab texts hold an ampersand for their Alt+letter, so they are compared through Shown,
  // which gives the caption without it.
  EXPECT_EQ(Shown(Child<QTabWidget>(w, "optionPages")->tabText(0)), "Basic options");
  EXPECT_EQ(Shown(Child<QTabWidget>(w, "actionPages")->tabText(0)), "Convert");
  EXPECT_TRUE(Child<QCheckBox>(w, "size640Box")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(w, "size800Box")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(w, "size1024Box")->isChecked());
  EXPECT_EQ(Child<QSlider>(w, "qualitySlider")->value(), 90);
  EXPECT_TRUE(Child<QRadioButton>(w, "millionsButton")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(w, "renameBox")->isChecked());
  // The field is locked but not empty: it keeps its prompt text while renaming is off.
  EXPECT_FALSE(Child<QLineEdit>(w, "baseNameField")->isEnabled());
  EXPECT_EQ(Child<QLineEdit>(w, "baseNameField")->text(), "Type File Name Here");
  EXPECT_FALSE(Child<QCheckBox>(w, "pdfBox")->isChecked());
  EXPECT_FALSE(Child<QComboBox>(w, "pdfLayoutList")->isEnabled());
  EXPECT_EQ(Child<QComboBox>(w, "pdfLayoutList")->currentText(), "One picture on each page");
  EXPECT_FALSE(Child<QCheckBox>(w, "pdfNamesBox")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(w, "pdfNamesBox")->isEnabled());
  EXPECT_FALSE(Child<QCheckBox>(w, "zipBox")->isChecked());
  // This box follows the stored preference and not the reset, so the check holds only while the
  // store says off. A test that turns it on has to turn it off again before it ends.
  EXPECT_FALSE(Child<QCheckBox>(w, "uprightBox")->isChecked()); // as remembered: off

  const ConversionOptions options = w.ReadConversionOptions();
  EXPECT_EQ(options.reduceTo, ReduceTo::Size640x480);
  EXPECT_EQ(options.JpegQuality, 90);
  EXPECT_EQ(options.colourDepth, ColourDepth::Millions);
  EXPECT_FALSE(options.RenameAll);
  // The prompt text is read as the base name even though RenameAll is false, so a filled BaseName
  // doesn't mean that renaming was asked for.
  EXPECT_EQ(options.BaseName, "Type File Name Here");
  EXPECT_FALSE(options.CreatePdf);
  EXPECT_EQ(options.PicturesPerPage, 1);
  EXPECT_FALSE(options.PdfFileNames);
  EXPECT_FALSE(options.CreateZip);
  EXPECT_FALSE(options.TurnUpright);
}

// Changes the options while the window is still hidden, then shows it and expects the defaults.
// The reset thus belongs to showing the window, not to creating it.
TEST(MainWindow, ShowingResetsEveryOptionToItsDefault) {
  Windows windows;
  MainWindow &w = *windows.main;
  ChangeEveryOption(w);
  // Proves that the changes arrived before the reset is tested; otherwise the defaults found later
  // could simply be values that never changed.
  const ConversionOptions changed = w.ReadConversionOptions();
  EXPECT_EQ(changed.reduceTo, ReduceTo::Size1024x768);
  EXPECT_EQ(changed.JpegQuality, 75);
  EXPECT_EQ(changed.colourDepth, ColourDepth::Hundreds);
  EXPECT_TRUE(changed.RenameAll);
  EXPECT_EQ(changed.BaseName, "Smith, John");
  EXPECT_TRUE(changed.CreatePdf);
  // The layout list counts from 0 and the option from 1: index 2 gives 3 pictures on a page, and
  // the default index 0 gives 1.
  EXPECT_EQ(changed.PicturesPerPage, 3);
  EXPECT_TRUE(changed.PdfFileNames);
  EXPECT_TRUE(changed.CreateZip);

  // Qt delivers the show event before show() returns, so the defaults can be checked at once,
  // without waiting for the event loop.
  w.show();
  ExpectDefaults(w);
  w.hide();
}

// The three size boxes behave like radio buttons that can also be switched off: checking one
// clears the others, and clicking the checked one leaves none, which reads as ReduceTo::None.
TEST(MainWindow, SizeBoxesAreExclusiveAndCanAllBeCleared) {
  Windows windows;
  MainWindow &w = *windows.main;
  // One click and the state of all three boxes expected after it.
  struct Step {
    QCheckBox *clicked;
    bool on640, on800, on1024;
    ReduceTo reduceTo;
  };
  // The steps build on each other and start from the default, with 640 checked, so their order
  // matters. The first click gives None, the second brings 640 back, the third moves the check to
  // 800, the fourth clears it, and the last two go from nothing to 1024 and from there to 640.
  const Step steps[] = {
      {Child<QCheckBox>(w, "size640Box"), false, false, false,
       ReduceTo::None}, // the checked default box clicked off
      {Child<QCheckBox>(w, "size640Box"), true, false, false, ReduceTo::Size640x480},
      {Child<QCheckBox>(w, "size800Box"), false, true, false, ReduceTo::Size800x600},
      {Child<QCheckBox>(w, "size800Box"), false, false, false, ReduceTo::None},
      {Child<QCheckBox>(w, "size1024Box"), false, false, true, ReduceTo::Size1024x768},
      {Child<QCheckBox>(w, "size640Box"), true, false, false, ReduceTo::Size640x480},
  };
  for (const Step &step : steps) {
    // Uses click() and not setChecked(), because click() toggles the box and sends clicked() as
    // the mouse would. The same box can therefore appear twice in a row with opposite results.
    step.clicked->click();
    EXPECT_EQ(Child<QCheckBox>(w, "size640Box")->isChecked(), step.on640)
        << step.clicked->text().toStdString();
    EXPECT_EQ(Child<QCheckBox>(w, "size800Box")->isChecked(), step.on800)
        << step.clicked->text().toStdString();
    EXPECT_EQ(Child<QCheckBox>(w, "size1024Box")->isChecked(), step.on1024)
        << step.clicked->text().toStdString();
    EXPECT_EQ(w.ReadConversionOptions().reduceTo, step.reduceTo);
  }
}

// The filter works on single key presses: a character it doesn't accept is replaced by an
// underscore and not dropped, so the text keeps its length.
TEST(MainWindow, TypedFileNameCharactersAreReplacedByUnderscore) {
  Windows windows;
  MainWindow &w = *windows.main;
  Child<QCheckBox>(w, "renameBox")->click();
  // A disabled field ignores key events, and every case below would then fail with an empty text;
  // the test stops here instead.
  ASSERT_TRUE(Child<QLineEdit>(w, "baseNameField")->isEnabled());
  struct Case {
    QString typed;
    QString expected;
  };
  std::vector<Case> cases;
  for (const QChar c : QStringLiteral("/\\:*?\"<>;|")) {
    cases.push_back({QString(c), QStringLiteral("_")});
  }
  // These characters pass unchanged. The underscore is among them, so typing one looks the same as
  // typing a replaced character.
  for (const QChar c : QStringLiteral("aZ7 ,_-.'")) {
    cases.push_back({QString(c), QString(c)});
  }
  cases.push_back({QStringLiteral("Smith, John"), QStringLiteral("Smith, John")});
  // Each of the three separators is replaced on its own: seven characters typed, seven in the
  // field.
  cases.push_back({QStringLiteral("a/b\\c:d"), QStringLiteral("a_b_c_d")});
  for (const Case &c : cases) {
    Child<QLineEdit>(w, "baseNameField")->clear();
    // keyClicks sends one key event for each character, which is the path the filter sits on;
    // setText would go round it.
    QTest::keyClicks(Child<QLineEdit>(w, "baseNameField"), c.typed);
    EXPECT_EQ(Child<QLineEdit>(w, "baseNameField")->text(), c.expected)
        << "typed: " << c.typed.toStdString();
  }
  // Text that does not come from the keyboard is taken as it is.
  Child<QLineEdit>(w, "baseNameField")->clear();
  // insert() sends no key event, so the slash stays. The text of the field can therefore hold
  // characters that typing would have replaced.
  Child<QLineEdit>(w, "baseNameField")->insert(QStringLiteral("a/b"));
  EXPECT_EQ(Child<QLineEdit>(w, "baseNameField")->text(), "a/b");
}

// Switching a box off locks the controls that belong to it but doesn't reset them, so a user who
// switches it on again finds the earlier choice.
TEST(MainWindow, CheckBoxesEnableTheirControlsAndKeepTheirValues) {
  Windows windows;
  MainWindow &w = *windows.main;
  Child<QCheckBox>(w, "pdfBox")->click();
  EXPECT_TRUE(Child<QComboBox>(w, "pdfLayoutList")->isEnabled());
  EXPECT_TRUE(Child<QCheckBox>(w, "pdfNamesBox")->isEnabled());
  Child<QComboBox>(w, "pdfLayoutList")->setCurrentIndex(1);
  Child<QCheckBox>(w, "pdfNamesBox")->setChecked(true);
  Child<QCheckBox>(w, "pdfBox")->click();
  EXPECT_FALSE(Child<QComboBox>(w, "pdfLayoutList")->isEnabled());
  EXPECT_FALSE(Child<QCheckBox>(w, "pdfNamesBox")->isEnabled());
  // Index 1 is not the default, so finding it here shows that the value was kept and not set back
  // to 0.
  EXPECT_EQ(Child<QComboBox>(w, "pdfLayoutList")->currentIndex(), 1);
  EXPECT_TRUE(Child<QCheckBox>(w, "pdfNamesBox")->isChecked());

  Child<QCheckBox>(w, "renameBox")->click();
  EXPECT_TRUE(Child<QLineEdit>(w, "baseNameField")->isEnabled());
  Child<QLineEdit>(w, "baseNameField")->setText(QStringLiteral("Holiday"));
  Child<QCheckBox>(w, "renameBox")->click();
  EXPECT_FALSE(Child<QLineEdit>(w, "baseNameField")->isEnabled());
  // The typed name stays in the locked field; a reset would have brought back "Type File Name
  // Here".
  EXPECT_EQ(Child<QLineEdit>(w, "baseNameField")->text(), "Holiday");
}

TEST(MainWindow, CancelledFolderDialogStartsNothingAndKeepsTheOptions) {
  Windows windows;
  MainWindow &w = *windows.main;
  ChangeEveryOption(w);
  // An empty path is what the folder prompt returns when its dialog is cancelled.
  windows.prompts.folder.clear();
  // With no folder chosen no run begins, so the click comes straight back and nothing has to close
  // a progress window.
  Child<QPushButton>(w, "startButton")->click();
  EXPECT_FALSE(windows.progress->isVisible());
  // The reset belongs to a finished run. After a cancelled dialog the user can press Start again
  // with the same settings.
  EXPECT_EQ(w.ReadConversionOptions().reduceTo, ReduceTo::Size1024x768);
  EXPECT_TRUE(Child<QCheckBox>(w, "zipBox")->isChecked());
}

TEST(MainWindow, ConversionRunSaysHowItWentAndEndsWithTheDefaultOptions) {
  struct Case {
    bool pdfAndZip; // both asked for, and neither can be made of an empty folder
    const char *status;
  };
  // Without PDF and ZIP an empty folder is no error, just "No pictures found."; with both asked
  // for, each one fails and the status counts 2 errors.
  for (const Case &c : {Case{false, "No pictures found."}, Case{true, "Finished with 2 errors."}}) {
    SCOPED_TRACE(c.status);
    TempFolder temp;
    Windows windows;
    MainWindow &w = *windows.main;
    ChangeEveryOption(w);
    // ChangeEveryOption has switched both boxes on, so the first case has to switch them off
    // again.
    Child<QCheckBox>(w, "pdfBox")->setChecked(c.pdfAndZip);
    Child<QCheckBox>(w, "zipBox")->setChecked(c.pdfAndZip);
    windows.prompts.folder = QString::fromStdString(temp.Path());

    ProgressWindow &progress = *windows.progress;
    QString status;
    // The click on Start further down returns only when the progress window has closed. The timer
    // has to run before that click, so that it can fire in the window's own event loop and press
    // OK; without it the test would hang.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto *ok = Child<QPushButton>(progress, "okButton");
      // The OK button shows when the run is over, so its visibility serves as the sign that the
      // status line is final.
      if (progress.isVisible() && ok->isVisible()) {
        // Stops before the click, so that the handler doesn't run a second time while the window
        // is closing.
        poll.stop();
        status = Child<QLabel>(progress, "statusLine")->text();
        ok->click();
      }
    });
    poll.start();
    Child<QPushButton>(w, "startButton")->click();

    const QStringList log = LogLines(progress);
    // Stops the test on a short log, because the next line reads the entry before the last.
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log.at(log.size() - 2), "---");
    // The same in both cases: the PDF and ZIP failures count in the status line but not in this
    // closing line of the log.
    EXPECT_EQ(log.last(), "Finished: 0 pictures processed, 0 errors.");
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(progress.result(), QDialog::Accepted);
    EXPECT_FALSE(progress.isVisible());
    // The test itself doesn't call show() here, so it is the run that brings the defaults back.
    ExpectDefaults(w);
  }
}

// After a run and after the wizard the main window is in front again, with the keyboard focus on
// its first option.
TEST(MainWindow, TheKeyboardComesBackToTheMainWindowAfterARunAndTheWizard) {
  TempFolder temp;
  Windows windows;
  MainWindow &w = *windows.main;
  w.show();
  // QApplication::focusWidget() is null while no window of the program is active, so the focus
  // checks below need an active window first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  windows.prompts.folder = QString::fromStdString(temp.Path());
  const auto expectBack = [&](const char *after) {
    // The window system activates the window in its own time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &w; })) << after;
    // The focus was on another button when each of the two windows opened, so finding it here
    // means it was moved on the return.
    EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(w, "size640Box")) << after;
    // With its focus frame, as Tab shows it.
    EXPECT_TRUE(w.testAttribute(Qt::WA_KeyboardFocusChange)) << after;
  };
  {
    // Set up before the key press, which doesn't return until the progress window is closed. The
    // braces end the helper before the wizard gets its own.
    PressWhenReady ok(windows.progress, "okButton");
    Child<QWidget>(w, "startButton")->setFocus();
    QTest::keyClick(Child<QWidget>(w, "startButton"), Qt::Key_Return);
  }
  expectBack("a conversion");
  {
    // Waits for the end of the scan before Escape, so that the key closes a wizard at rest and
    // doesn't arrive in the middle of its work.
    WhenShown cancel(
        windows.wizard, [&] { return !windows.wizard->Scanning(); },
        [&] { QTest::keyClick(windows.wizard, Qt::Key_Escape); });
    Child<QTabWidget>(w, "actionPages")->setCurrentIndex(1);
    Child<QPushButton>(w, "importButton")->click();
  }
  expectBack("the wizard");
  w.hide();
}

// "Write a checksum list" and "Write a photo log" are no options that return to their default:
// each stays as the user last set it, across showings, runs and new windows, and reaches both
// runs the window starts.
TEST(MainWindow, ChecksumAndPhotoLogOptionsAreRememberedAndReachTheRuns) {
  // One remembered box with the places where its choice must show up: the preference key, the log
  // lines, the written file and the flag in each options type. The two member pointers let one
  // loop read a different field for each box.
  struct Case {
    const char *box;
    QString key;
    const char *text;
    const char *header;
    const char *closing;
    const char *file;
    bool ConversionOptions::*option;
    bool ImportExtras::*wizardOption;
  };
  const Case cases[] = {{"checksumBox", kChecksumsOptionKey,
                         "Write a checksum list (Lumora.sha256)", "Write a checksum list",
                         "Checksums: Lumora.sha256", "Lumora.sha256",
                         &ConversionOptions::WriteChecksums, &ImportExtras::writeChecksums},
                        {"photoLogBox", kPhotoLogOptionKey, "Write a photo log (Lumora.csv)",
                         "Write a photo log", "Photo log: Lumora.csv", "Lumora.csv",
                         &ConversionOptions::WritePhotoLog, &ImportExtras::writePhotoLog}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.box);
    // The windows of all tests share this store. Writing false before the first window is made
    // gives a known start, whatever ran earlier.
    ASSERT_TRUE(TestPreferences().SaveRememberedOption(c.key, false));
    TempFolder temp;
    const std::string source = temp / "Claim";
    std::filesystem::create_directories(source);
    // The run gets one real picture, so that there is something to list in the checksum file or
    // the photo log.
    std::filesystem::copy_file(std::string(LUMORA_TESTDATA) + "/jpeg/good/baseline-420.jpg",
                               source + "/a.jpg");
    {
      Windows windows;
      MainWindow &w = *windows.main;
      auto *box = Child<QCheckBox>(w, c.box);
      EXPECT_EQ(Shown(box->text()), c.text);
      EXPECT_FALSE(box->isChecked());
      EXPECT_FALSE(w.ReadConversionOptions().*c.option);
      box->click();
      EXPECT_TRUE(w.ReadConversionOptions().*c.option);
      w.show();
      // Showing the window resets the ordinary options, and the box checked next stays on through
      // the same reset.
      ExpectDefaults(w);
      EXPECT_TRUE(box->isChecked());
      w.hide();

      windows.prompts.folder = QString::fromStdString(source);
      PressWhenReady ok(windows.progress, "okButton");
      Child<QPushButton>(w, "startButton")->click();
      const QStringList log = LogLines(*windows.progress);
      EXPECT_TRUE(log.contains(c.header)) << log.join('|').toStdString();
      EXPECT_TRUE(log.contains(c.closing)) << log.join('|').toStdString();
      // The results go into a subfolder named after the source, here "Claim/Claim
      // Revised/Lumora.sha256" for the first case.
      EXPECT_TRUE(std::filesystem::exists(source + "/Claim Revised/" + c.file));
      EXPECT_TRUE(box->isChecked()) << "the run's reset keeps it";

      // The import wizard is handed the option when the window opens it.
      WhenShown close(
          windows.wizard, [&] { return !windows.wizard->Scanning(); },
          [&] { windows.wizard->reject(); });
      // Returns once the helper above has rejected the wizard. The extras are read afterwards, so
      // they outlast the closing.
      w.OpenImportWizard(temp.Path());
      EXPECT_TRUE(windows.wizard->Extras().*c.wizardOption);
    }
    {
      // A second set of windows has only the store to learn the choice from, which makes it stand
      // for a new start of the program.
      Windows windows;
      auto *box = Child<QCheckBox>(*windows.main, c.box);
      EXPECT_TRUE(box->isChecked()) << "a new window remembers it";
      box->click();
    }
    // A third set shows that switching off is stored too, and leaves the preference off for the
    // tests that follow.
    Windows windows;
    EXPECT_FALSE(Child<QCheckBox>(*windows.main, c.box)->isChecked());
    EXPECT_FALSE(windows.main->ReadConversionOptions().*c.option);
  }
}

// "Turn pictures upright" is remembered in the preference store: it outlasts the reset after a
// run (whose header names it) and a new start of Lumora, while the other options return to their
// defaults.
TEST(MainWindow, UprightChoiceIsRemembered) {
  {
    TempFolder temp;
    Windows windows;
    MainWindow &w = *windows.main;
    auto *upright = Child<QCheckBox>(w, "uprightBox");
    EXPECT_EQ(Shown(upright->text()), "Turn pictures upright (camera orientation)");
    // Has to hold before the click below, because a click toggles: from a box left on it would
    // switch the option off.
    ASSERT_FALSE(upright->isChecked());
    Child<QTabWidget>(w, "optionPages")->setCurrentIndex(1);
    upright->click();
    // An ordinary option changed along with the remembered one, to show after the run that the
    // reset did take place.
    Child<QCheckBox>(w, "zipBox")->setChecked(true);
    EXPECT_TRUE(w.ReadConversionOptions().TurnUpright);
    // The choice is in the store right after the click, without waiting for a run or for the
    // window to close.
    EXPECT_TRUE(TestPreferences().Open(PreferenceAccess::Read)->value("TurnUpright").toBool());

    windows.prompts.folder = QString::fromStdString(temp.Path());
    ProgressWindow &progress = *windows.progress;
    QStringList log;
    // Copies the log while the finished window is still open, then closes it so that the click on
    // Start can return.
    OnceWhen finished(
        [&] {
          return progress.isVisible() && Child<QPushButton>(progress, "okButton")->isVisible();
        },
        [&] {
          log = LogLines(progress);
          Child<QPushButton>(progress, "okButton")->click();
        });
    Child<QPushButton>(w, "startButton")->click();
    EXPECT_TRUE(log.contains(QStringLiteral("Turn pictures upright")))
        << log.join('|').toStdString();
    EXPECT_TRUE(upright->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(w, "zipBox")->isChecked());
  }
  {
    Windows windows; // the next start
    auto *upright = Child<QCheckBox>(*windows.main, "uprightBox");
    EXPECT_TRUE(upright->isChecked());
    EXPECT_TRUE(windows.main->ReadConversionOptions().TurnUpright);
    upright->click(); // off again, as the other tests expect
  }
  Windows windows;
  EXPECT_FALSE(Child<QCheckBox>(*windows.main, "uprightBox")->isChecked());
}

// "Also convert HEIC, AVIF, WebP and TIFF pictures" is remembered like the upright choice, and
// reaches the run's options.
TEST(MainWindow, MoreFormatsChoiceIsRemembered) {
  // Without the extra codecs the box stays visible but disabled and its caption says why; there is
  // no choice to remember, so the test ends here.
  if (!kMoreFormatsBuilt) {
    Windows windows;
    auto *box = Child<QCheckBox>(*windows.main, "moreFormatsBox");
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(box->text().endsWith("(not available in this build)"));
    return;
  }
  {
    Windows windows;
    auto *box = Child<QCheckBox>(*windows.main, "moreFormatsBox");
    // Compared as stored, with the ampersand, so this line also fixes Alt+V as the letter of the
    // box.
    EXPECT_EQ(box->text(), "Also con&vert HEIC, AVIF, WebP and TIFF pictures");
    ASSERT_FALSE(box->isChecked());
    EXPECT_FALSE(windows.main->ReadConversionOptions().MoreFormats);
    Child<QTabWidget>(*windows.main, "optionPages")->setCurrentIndex(1);
    box->click();
    EXPECT_TRUE(windows.main->ReadConversionOptions().MoreFormats);
  }
  {
    Windows windows; // the next start
    auto *box = Child<QCheckBox>(*windows.main, "moreFormatsBox");
    EXPECT_TRUE(box->isChecked());
    Child<QTabWidget>(*windows.main, "optionPages")->setCurrentIndex(1);
    box->click(); // off again, as the other tests expect
  }
  Windows windows;
  EXPECT_FALSE(Child<QCheckBox>(*windows.main, "moreFormatsBox")->isChecked());
}

// The Tab stops of the main window in order, from the support text in the band on.
QList<QWidget *> TabStops(MainWindow &w) {
  QList<QWidget *> stops;
  QWidget *start = Child<QWidget>(w, "supportText");
  start->setFocus();
  QWidget *current = start;
  // The limit ends the walk if the focus gets caught in a circle that leaves out the starting
  // control. That isn't reported here; the caller sees it as a wrong list of names.
  for (int i = 0; i < 100; ++i) {
    stops << current;
    QTest::keyClick(current, Qt::Key_Tab);
    current = QApplication::focusWidget();
    // The start is already in the list, so the walk ends before adding it twice. No focus at all
    // ends it too, since there is nothing left to send the key to.
    if (current == nullptr || current == start) {
      break;
    }
  }
  return stops;
}

TEST(MainWindow, TabReachesEveryControlAndTheLinksInReadingOrderWithoutInvisibleStops) {
  Windows windows;
  MainWindow &w = *windows.main;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  const QList<QWidget *> stops = TabStops(w);
  for (QWidget *stop : stops) {
    EXPECT_TRUE(stop->isVisible())
        << stop->metaObject()->className() << " " << stop->objectName().toStdString();
  }
  QStringList names;
  for (QWidget *stop : stops) {
    // Leaves out unnamed widgets and those Qt names itself, such as the tab bar inside a tab
    // widget. They may take the focus, but their place in the order isn't checked.
    if (!stop->objectName().isEmpty() && !stop->objectName().startsWith("qt_")) {
      names << stop->objectName();
    }
  }
  // Holds for the default state with the first pages in front. The base name field, the PDF layout
  // list and the PDF names box are missing because they are disabled until their check box is on;
  // a change of defaults changes this list.
  const QStringList expected = {"supportText",   "size640Box",    "size800Box", "size1024Box",
                                "zipBox",        "pdfBox",        "renameBox",  "startButton",
                                "firstHelpLink", "secondHelpLink"};
  EXPECT_EQ(names, expected) << names.join(' ').toStdString();

  // The links and the support text answer the keyboard like buttons.
  QStringList opened;
  for (const char *name : {"firstHelpLink", "secondHelpLink", "supportText"}) {
    auto *link = Child<ClickLabel>(w, name);
    QObject::connect(link, &ClickLabel::clicked, [&opened, name] { opened << name; });
    // Removes only the connections to the main window. The lambda connected above has no receiver
    // object of that kind, so it stays and still records the click.
    QObject::disconnect(link, &ClickLabel::clicked, &w, nullptr); // no browser in the test
    link->setFocus();
    QTest::keyClick(link, Qt::Key_Space);
  }
  // Each name appears exactly once, so Space sends a single clicked() for each link.
  EXPECT_EQ(opened, QStringList({"firstHelpLink", "secondHelpLink", "supportText"}));
  w.hide();
}

} // namespace
} // namespace lumora::testing

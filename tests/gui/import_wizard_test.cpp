// The import wizard: its scan, the destination check of Start, the remembered preferences and
// the way out with Escape.
#include "app/preference_store.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "common/run_lock.h"
#include "gui_support.h"
#include "support/folder_names.h"
#include "support/temp_folder.h"
#include "wizard/directory_edit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace lumora::testing {
namespace {

using ImportWizardTests = WizardTest;

// The count reaches hidden folders and ignores the case of the extension: a.jpg, .thumbs/b.JPG and
// c.png make 3. notes.txt and d.tif make the 2 other files, and Thumbs.db enters neither number.
TEST_F(ImportWizardTests, ScanCountsThePicturesOfAllSubFolders) {
  TempFolder source;
  std::filesystem::create_directories(source / "DCIM/100CAMERA");
  std::filesystem::create_directories(source / ".thumbs");
  WriteBytes(source / "DCIM/100CAMERA/a.jpg", "a");
  WriteBytes(source / ".thumbs/b.JPG", "b");
  WriteBytes(source / "c.png", "c");
  WriteBytes(source / "notes.txt", "not a picture");
  WriteBytes(source / "d.tif", "not a picture either");
  WriteBytes(source / "Thumbs.db", "system file");

  // Prepare and show are called directly because OpenAndScan would wait for the end of the scan,
  // and the covered state checked next would be gone by then.
  wizard().Prepare(source.Path());
  wizard().show();
  // The options are covered (and out of the keyboard's reach) until the scan is done.
  EXPECT_TRUE(Control<QWidget>("scanCover")->isVisible());
  EXPECT_FALSE(Control<QPushButton>("startButton")->isEnabled());
  // A timeout in here is recorded as a failure, but its ASSERT returns only from the helper, so
  // the checks below still run.
  WaitForScan();
  // notes.txt and d.jpeg; the card's Thumbs.db is no file of the user's.
  EXPECT_EQ(Control<QLabel>("statusLine")->text(),
            "Scan complete - 3 image(s) found (2 other files stay on the source)");
  EXPECT_EQ(wizard().Pictures().size(), 3u);
  EXPECT_EQ(wizard().OtherFiles().size(), 2u);
  EXPECT_FALSE(Control<QWidget>("scanCover")->isVisible());
}

TEST_F(ImportWizardTests, AFolderThatCannotBeReadIsCountedOnTheScanLine) {
  TempFolder temp;
  // The folder is not created at all, so the scan has to end normally with no pictures and one
  // unreadable folder instead of hanging or showing an error box.
  OpenAndScan(temp / "gone"); // a card taken out before the scan
  EXPECT_EQ(Control<QLabel>("statusLine")->text(),
            "Scan complete - 0 image(s) found (1 folder(s) could not be read)");
  ASSERT_EQ(wizard().UnreadableFolders().size(), 1u);
  // The wizard reports the folder with a separator at its end, so the expected path gets one too.
  EXPECT_EQ(wizard().UnreadableFolders()[0].Path, AppendSeparator(temp / "gone"));
}

TEST_F(ImportWizardTests, StartOnACardInUseByAnotherRunSaysSoAndStaysOpen) {
  TempFolder source;
  TempFolder target;
  WriteBytes(source / "a.jpg", "picture a");
  OpenAndScan(source.Path());
  Control<DirectoryEdit>("destinationField")->setText(QString::fromStdString(target.Path()));
  // Held in an optional so that the lock can be given up in the middle of the test: reset()
  // destroys the RunLock, and the second press of Start then finds the card free.
  std::optional<RunLock> other(std::in_place); // a second wizard moving the same card
  ASSERT_EQ(other->Add(source.Path(), LockUse::Exclusive), LockResult::Locked);

  // No press of "Ok" is armed for this click, because the refusal has to come before the progress
  // window opens. The message lands in the prompt log, and comparing whole lists also proves that
  // it was shown just once.
  Control<QPushButton>("startButton")->click();
  EXPECT_EQ(windows.prompts.errors,
            QStringList({QString::fromStdString("\"" + source.Path() +
                                                "\" is in use by another Lumora run")}));
  EXPECT_FALSE(windows.progress->isVisible());
  EXPECT_TRUE(std::filesystem::exists(source / "a.jpg"));
  EXPECT_TRUE(FolderNames(target.Path()).empty());

  // Once the other run is over, Start runs the import.
  other.reset();
  // This must exist before Start is clicked: the click returns only after the modal progress
  // window is closed, and the timer presses "Ok" from inside that window's event loop.
  PressWhenReady pressOk(windows.progress, "okButton");
  Control<QPushButton>("startButton")->click();
  EXPECT_EQ(wizard().result(), QDialog::Accepted);
  // The operation was left at Move, the choice of an empty store, so the picture leaves the card
  // and the target gains one folder for the run.
  EXPECT_FALSE(std::filesystem::exists(source / "a.jpg"));
  EXPECT_EQ(FolderNames(target.Path()).size(), 1u);
}

TEST_F(ImportWizardTests, StartSaysWhyItCannotUseTheDestinationAndStaysOpen) {
  TempFolder source;
  TempFolder temp;
  WriteBytes(temp / "notes.txt", "a file where the folder should be");
  // A relative destination would be resolved against the current folder. Making sure first that
  // nothing of that name exists there gives the last check of this test its meaning.
  const auto relative = std::filesystem::current_path() / "relative";
  ASSERT_FALSE(std::filesystem::exists(relative));
  const QString notes = QString::fromStdString(temp / "notes.txt");
  // 300 characters are more than the 255 that common file systems allow in one name, so this path
  // is complete and well formed but its folder cannot be made.
  const QString tooLong = QString::fromStdString(temp / std::string(300, 'x'));
#ifdef _WIN32
  const QString example = QStringLiteral("D:\\Pictures");
#else
  const QString example = QStringLiteral("/home/you/Pictures");
#endif
  const QString choose = QStringLiteral("Please choose the destination folder for the pictures: "
                                        "type its full path, or press the button beside the "
                                        "field to browse for it.");
  // Each row pairs the typed text with the one message Start must give. For a folder below
  // notes.txt the message names both the whole destination and the file that stands in its way.
  const struct {
    QString field;
    QString message;
  } cases[] = {
      {QString(), choose},
      {QStringLiteral("   "), choose},
      {QStringLiteral("relative"),
       QStringLiteral("The destination \"relative\" is not a full path. Please type the whole "
                      "path of the folder, such as %1, or press the button beside the field to "
                      "browse for it.")
           .arg(example)},
      {notes, "The destination \"" + notes + "\" is a file, not a folder. Please choose a folder."},
      {notes + "/Pictures/2024", "The destination folder \"" + notes +
                                     "/Pictures/2024\" cannot be created: \"" + notes +
                                     "\" is a file, not a folder."},
      {tooLong,
       "The destination folder \"" + tooLong + "\" cannot be created: File name too long."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.field.toStdString());
    // The prompt log keeps growing across the rounds, so it is emptied to compare this round's
    // message alone.
    windows.prompts.errors.clear();
    // The order counts: opening the wizard fills the destination from the store and would
    // overwrite a text set earlier, and Start stays disabled until the scan is done, when a click
    // would do nothing.
    OpenAndScan(source.Path());
    Control<DirectoryEdit>("destinationField")->setText(c.field);
    Control<QPushButton>("startButton")->click();
    EXPECT_EQ(windows.prompts.errors, QStringList(c.message));
    EXPECT_TRUE(wizard().isVisible());
    EXPECT_FALSE(windows.progress->isVisible());
    // A refused destination must not be remembered. SetUp cleared the store, so a value found here
    // could only come from one of these presses.
    EXPECT_FALSE(TestStore()->contains(QStringLiteral("SDDefault")));
    // The field is in hand for the correction.
    EXPECT_EQ(wizard().focusWidget(), Control<QWidget>("destinationEdit"));
    wizard().hide();
  }
  // Refusing the relative path must also mean that no folder was made for it in the current
  // folder.
  EXPECT_FALSE(std::filesystem::exists(relative));
}

TEST_F(ImportWizardTests, TheRememberedOperationComesBackAndEnterStartsIt) {
  TempFolder card;
  TempFolder target;
  WriteBytes(card / "a.jpg", "picture a");
  OpenAndScan(card.Path());
  EXPECT_TRUE(Control<QRadioButton>("moveButton")->isChecked()) << "Move on first use";
  Control<QRadioButton>("copyButton")->setChecked(true);
  Control<DirectoryEdit>("destinationField")->setText(QString::fromStdString(target.Path()));
  // Stores the choices without running an import, so the card still holds its picture for the
  // second set of windows.
  wizard().StorePreferences();
  wizard().hide();

  // The program starts again; the user presses Enter at once, on Start.
  Windows restarted;
  // The new windows share nothing with the first ones but the test store, which makes them stand
  // for a restarted program.
  ImportWizard &again = *restarted.wizard;
  again.Prepare(card.Path());
  again.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !again.Scanning(); }));
  // QApplication::focusWidget() is null while no window of the program is active, so the focus can
  // be checked only after this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&again));
  EXPECT_TRUE(Child<QRadioButton>(again, "copyButton")->isChecked());
  EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(again, "startButton"));
  PressWhenReady pressOk(restarted.progress, "okButton");
  // The key goes to whichever widget has the focus, as a user's key press would, and not to Start
  // by name.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(again.result(), QDialog::Accepted);
  EXPECT_EQ(LogLines(*restarted.progress).last(), "Finished.");
  EXPECT_TRUE(std::filesystem::exists(card / "a.jpg")) << "a copy keeps the card's files";
  EXPECT_EQ(FolderNames(target.Path()).size(), 1u);
}

TEST_F(ImportWizardTests, TabAndShiftTabLandOnTheCheckedOperation) {
  TempFolder source;
  // Both operations are tried, because a tab order that simply stopped at the first radio button
  // would pass with "moveButton" alone.
  for (const char *checked : {"moveButton", "copyButton"}) {
    SCOPED_TRACE(checked);
    OpenAndScan(source.Path());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard()));
    Control<QRadioButton>(checked)->setChecked(true);
    auto *skip = Control<QWidget>("skipImportedBox");
    skip->setFocus();
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still set.
    QTest::keyClick(skip, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(wizard().focusWidget(), Control<QWidget>(checked));
    QTest::keyClick(wizard().focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(wizard().focusWidget(), skip);
    wizard().hide();
  }
}

TEST_F(ImportWizardTests, TheFoldersAreFreeAgainOnceTheRunHasEnded) {
  TempFolder card;
  TempFolder target;
  WriteBytes(card / "a.jpg", "picture a");
  OpenAndScan(card.Path());
  Control<QRadioButton>("copyButton")->setChecked(true); // the card stays as it is
  Control<DirectoryEdit>("destinationField")->setText(QString::fromStdString(target.Path()));
  // While the finished run's window waits for "Ok", another run can take the card.
  std::optional<LockResult> lockedMeanwhile;
  // Start blocks in the progress window's loop, so the lock has to be tried from a timer. A
  // visible "Ok" marks the end of the run while the window is still open.
  WhenShown atEnd(
      windows.progress,
      [&] { return Child<QPushButton>(*windows.progress, "okButton")->isVisible(); },
      [&] {
        // The lock is taken before "Ok" is pressed, while the window still waits, and is released
        // when this function returns. If the import still held the card, Add would not give
        // Locked.
        RunLock other;
        lockedMeanwhile = other.Add(card.Path(), LockUse::Exclusive);
        Child<QPushButton>(*windows.progress, "okButton")->click();
      });
  Control<QPushButton>("startButton")->click();
  // The optional is still empty if the callback did not run, so this check fails in that case too.
  EXPECT_EQ(lockedMeanwhile, LockResult::Locked);
}

TEST_F(ImportWizardTests, StartCreatesTheDestinationSavesThePreferencesAndRunsTheImport) {
  TempFolder source;
  TempFolder target;
  WriteBytes(source / "a.jpg", "picture a");
  // The raw and video choice is off in a cleared store, so this file is the 1 counted as left on
  // the source in the log.
  WriteBytes(source / "clip.MOV", "a video stays on the card");
  OpenAndScan(source.Path());
  Control<QRadioButton>("copyButton")->setChecked(true);
  Control<QSpinBox>("intervalBox")->setValue(15);
  // Neither "new" nor "deeper" exists yet, so Start has to create both levels.
  const std::string destination = target / "new/deeper";
  Control<DirectoryEdit>("destinationField")
      ->setText(QString::fromStdString(destination) + QStringLiteral("  "));

  ProgressWindow &progress = *windows.progress;
  PressWhenReady pressOk(&progress, "okButton");
  Control<QPushButton>("startButton")->click();

  EXPECT_FALSE(wizard().isVisible());
  EXPECT_EQ(wizard().result(), QDialog::Accepted);
  const QStringList log = LogLines(progress);
  ASSERT_GE(log.size(), 3);
  // The log ends with this count, then "---", then "Finished.", so the count is third from the
  // end. The size check before it keeps the index in range.
  EXPECT_EQ(log.at(log.size() - 3), "Left on the source (not pictures): 1");
  EXPECT_EQ(log.last(), "Finished.");
  // The field is used as typed, with a separator appended ("new/deeper  /" with its blanks);
  // the store gets it trimmed.
  EXPECT_TRUE(FolderExists(AppendSeparator(destination + "  ")));
  EXPECT_TRUE(std::filesystem::exists(source / "a.jpg")); // a copy leaves the original
  const std::unique_ptr<QSettings> settings = TestStore();
  EXPECT_EQ(settings->value(QStringLiteral("SDInterval")).toInt(), 15);
  EXPECT_EQ(settings->value(QStringLiteral("SDDefault")).toString().toStdString(), destination);
}

// The interval is kept within 0 to 360: 999 becomes 360 and -5 becomes 0. A missing value, "abc"
// and 2.5 fall back to 60, while the text "12" is read as 12.
TEST_F(ImportWizardTests, PreferencesAreLoadedWithFallbackAndClamping) {
  struct Case {
    QVariant stored; // invalid = no value
    int interval;
  };
  const Case cases[] = {{QVariant(), 60},      {QVariant(45), 45},   {QVariant(0), 0},
                        {QVariant(360), 360},  {QVariant(999), 360}, {QVariant(-5), 0},
                        {QVariant("abc"), 60}, {QVariant("12"), 12}, {QVariant(2.5), 60}};
  for (const Case &c : cases) {
    {
      // The inner block destroys the settings object before the wizard reads, and its destructor
      // writes pending changes to the store.
      const std::unique_ptr<QSettings> settings = TestStore();
      settings->clear();
      if (c.stored.isValid()) {
        settings->setValue(QStringLiteral("SDInterval"), c.stored);
      }
      settings->setValue(QStringLiteral("SDDefault"), QStringLiteral("/media/photos"));
    }
    // 100 is the expected result of no row, so a restore that left the box untouched would be
    // noticed in each round.
    Control<QSpinBox>("intervalBox")->setValue(100);
    wizard().RestorePreferences();
    EXPECT_EQ(Control<QSpinBox>("intervalBox")->value(), c.interval)
        << c.stored.toString().toStdString();
    EXPECT_EQ(Control<DirectoryEdit>("destinationField")->text(), "/media/photos");
  }
}

TEST_F(ImportWizardTests, SavedPreferencesComeBackTrimmedWhenTheWizardOpensAgain) {
  TempFolder source;
  // 0 is a valid interval and differs from the default of 60, so its return shows that a stored
  // zero is not mistaken for a missing value.
  Control<QSpinBox>("intervalBox")->setValue(0);
  Control<DirectoryEdit>("destinationField")
      ->setText(QStringLiteral(" \t/home/user/Pictures \r\n"));
  wizard().StorePreferences();

  // Opening the wizard reads the store again and replaces the untrimmed text that is still in the
  // field.
  OpenAndScan(source.Path());
  EXPECT_TRUE(Control<QRadioButton>("moveButton")->isChecked());
  EXPECT_EQ(Control<QSpinBox>("intervalBox")->value(), 0);
  EXPECT_EQ(Control<DirectoryEdit>("destinationField")->text(), "/home/user/Pictures");
}

TEST_F(ImportWizardTests, TheChoicesStartOffAndAreRememberedAcrossARestart) {
  TempFolder source;
  TempFolder target;
  WriteBytes(source / "a.jpg", "picture a");
  WriteBytes(source / "b.CR2", "raw b");
  OpenAndScan(source.Path());
  EXPECT_FALSE(Control<QCheckBox>("skipImportedBox")->isChecked());
  EXPECT_FALSE(Control<QCheckBox>("rawVideoBox")->isChecked());
  EXPECT_FALSE(Control<QCheckBox>("takenTimeBox")->isChecked());
  Control<QCheckBox>("skipImportedBox")->click();
  // This choice starts a new scan, which has to end before the next box can be used, as the
  // options are covered meanwhile.
  Control<QCheckBox>("rawVideoBox")->click();
  WaitForScan();
  Control<QCheckBox>("takenTimeBox")->click();
  // Checked straight after the click, before the event loop turns again and the scan can be seen
  // to end.
  EXPECT_TRUE(wizard().Scanning()) << "the time taken is read by a scan";
  WaitForScan();
  // The cover takes the options out of the keyboard's reach during the scan, so the focus has to
  // be given back to the box that started it.
  EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>("takenTimeBox"));
  Control<QRadioButton>("copyButton")->setChecked(true);
  Control<DirectoryEdit>("destinationField")->setText(QString::fromStdString(target.Path()));
  {
    PressWhenReady pressOk(windows.progress, "okButton");
    // StorePreferences is not called in this test: pressing Start is what saves the choices for
    // the new windows below.
    Control<QPushButton>("startButton")->click();
  }
  EXPECT_EQ(wizard().result(), QDialog::Accepted);

  // The program starts again: new windows read the store.
  Windows restarted;
  restarted.wizard->Prepare(source.Path());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !restarted.wizard->Scanning(); }));
  EXPECT_TRUE(Child<QCheckBox>(*restarted.wizard, "skipImportedBox")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(*restarted.wizard, "rawVideoBox")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(*restarted.wizard, "takenTimeBox")->isChecked());
  // b.CR2 is counted beside a.jpg only because the remembered raw and video choice already applies
  // to the first scan.
  EXPECT_EQ(Child<QLabel>(*restarted.wizard, "statusLine")->text(),
            "Scan complete - 2 image(s) found");
  EXPECT_TRUE(Child<QRadioButton>(*restarted.wizard, "copyButton")->isChecked())
      << "the operation is remembered with the choices";

  // A choice of true or false as text, as another program may have stored it.
  const struct {
    // A missing value and a text that is no truth value both mean off, so a damaged store cannot
    // switch a choice on.
    QVariant stored;
    bool on;
  } cases[] = {{QVariant(), false},      {QVariant(true), true},     {QVariant(false), false},
               {QVariant("true"), true}, {QVariant("false"), false}, {QVariant(1), true},
               {QVariant(0), false},     {QVariant("yes?"), false}};
  for (const auto &c : cases) {
    {
      // Clearing removes the previous round's values, without which the row with no value would
      // read old ones.
      const std::unique_ptr<QSettings> settings = TestStore();
      settings->clear();
      if (c.stored.isValid()) {
        settings->setValue(QStringLiteral("SDSkipImported"), c.stored);
        settings->setValue(QStringLiteral("SDRawVideo"), c.stored);
        settings->setValue(QStringLiteral("SDGroupByTaken"), c.stored);
      }
    }
    // The store is a temporary that lives until this statement ends, long enough for the call, and
    // the preferences are kept in an object of their own.
    const ImportPreferences loaded = LoadPreferences(*TestStore());
    EXPECT_EQ(loaded.skipImported, c.on) << c.stored.toString().toStdString();
    EXPECT_EQ(loaded.includeRawVideo, c.on) << c.stored.toString().toStdString();
    EXPECT_EQ(loaded.groupByTaken, c.on) << c.stored.toString().toStdString();
  }
}

TEST_F(ImportWizardTests, TheRawAndVideoChoiceScansAgainAndStartTakesBothChoices) {
  TempFolder source;
  TempFolder target;
  WriteBytes(source / "a.jpg", "picture a");
  WriteBytes(source / "b.CR2", "raw b");
  WriteBytes(source / "b.XMP", "settings of b");
  WriteBytes(source / "clip.MOV", "a video");
  WriteBytes(source / "notes.txt", "not a picture");
  std::filesystem::create_directories(target / "2010/1");
  // The same bytes as a.jpg under another name and in another folder, so the picture can be
  // recognised only by its content.
  WriteBytes(target / "2010/1/renamed.jpg", "picture a"); // imported before
  OpenAndScan(source.Path());
  EXPECT_EQ(Control<QLabel>("statusLine")->text(),
            "Scan complete - 1 image(s) found (4 other files stay on the source)");

  Control<QCheckBox>("rawVideoBox")->click();
  EXPECT_TRUE(wizard().Scanning());
  WaitForScan();
  // The 3 are a.jpg, b.CR2 and clip.MOV, and the other file is notes.txt. b.XMP is in neither
  // number: it goes along with b.CR2, as the folder listing at the end shows.
  EXPECT_EQ(Control<QLabel>("statusLine")->text(),
            "Scan complete - 3 image(s) found (1 other file stays on the source)");
  EXPECT_EQ(QApplication::focusWidget(), Control<QWidget>("rawVideoBox"));

  Control<QCheckBox>("skipImportedBox")->click();
  Control<DirectoryEdit>("destinationField")->setText(QString::fromStdString(target.Path()));
  PressWhenReady pressOk(windows.progress, "okButton");
  Control<QPushButton>("startButton")->click();
  const QStringList log = LogLines(*windows.progress);
  EXPECT_TRUE(log.contains(QString::fromStdString(source / "a.jpg") + " - already imported"))
      << log.join('\n').toStdString();
  ASSERT_GE(log.size(), 4);
  EXPECT_EQ(log.mid(log.size() - 4),
            QStringList({"Already imported: 1", "Left on the source (not pictures): 1", "---",
                         "Finished."}));
  // Skipping saves the second copy, but the operation is still Move, so the picture leaves the
  // card although nothing new was written for it.
  EXPECT_FALSE(std::filesystem::exists(source / "a.jpg")); // moved: found in the destination
  EXPECT_TRUE(std::filesystem::exists(source / "notes.txt"));
  // The target also holds the "2010" folder made above. With that taken out, the one name left is
  // the folder of this run.
  std::vector<std::string> runs = FolderNames(target.Path());
  runs.erase(std::find(runs.begin(), runs.end(), "2010"));
  ASSERT_EQ(runs.size(), 1u);
  // The raw file, its settings file and the video land together in the run's first group, and
  // a.jpg is absent because it was skipped.
  EXPECT_EQ(FolderNames(target / (runs[0] + "/1")),
            (std::vector<std::string>{"b.CR2", "b.XMP", "clip.MOV"}));
}

TEST_F(ImportWizardTests, EscapeCancelsAndStoresNothing) {
  TempFolder source;
  OpenAndScan(source.Path());
  Control<DirectoryEdit>("destinationField")->setText(QStringLiteral("/somewhere"));
  // The key goes to the dialog itself, not to a field. The typed destination gives the wizard
  // something it could wrongly store.
  QTest::keyClick(&wizard(), Qt::Key_Escape);
  EXPECT_FALSE(wizard().isVisible());
  EXPECT_EQ(wizard().result(), QDialog::Rejected);
  EXPECT_FALSE(TestStore()->contains(QStringLiteral("SDDefault")));
}

TEST_F(ImportWizardTests, OneOtherFileIsNamedInTheSingular) {
  TempFolder source;
  WriteBytes(source / "a.jpg", "a");
  // With the raw and video choice off a video counts as another file, which gives the count of
  // exactly one that needs "file stays" instead of "files stay".
  WriteBytes(source / "clip.MOV", "a video");
  OpenAndScan(source.Path());
  EXPECT_EQ(Control<QLabel>("statusLine")->text(),
            "Scan complete - 1 image(s) found (1 other file stays on the source)");
}

TEST_F(ImportWizardTests, EnterInEveryFieldPressesStartAndNeverCancels) {
  // The browse button and the check boxes are in the list because Enter could act on them instead.
  // The stored answer of the folder dialog is empty, so no real dialog would open.
  const char *const fields[] = {"moveButton",  "copyButton",      "skipImportedBox", "rawVideoBox",
                                "intervalBox", "destinationEdit", "browseButton",    "startButton"};
  for (const char *field : fields) {
    SCOPED_TRACE(field);
    // Each field gets new folders, so no round finds pictures or run folders left by the one
    // before.
    TempFolder source;
    TempFolder target;
    WriteBytes(source / "a.jpg", "picture a");
    OpenAndScan(source.Path());
    Control<QRadioButton>("copyButton")->setChecked(true);
    // First a destination that Start refuses: Enter leaves the wizard open, nothing cancelled.
    Control<DirectoryEdit>("destinationField")->setText(QStringLiteral("relative"));
    QWidget *widget = Control<QWidget>(field);
    widget->setFocus();
    // Key_Return is the main Enter key and Key_Enter the one on the keypad; each round tries both,
    // one for the refusal and one for the run.
    QTest::keyClick(widget, Qt::Key_Return);
    EXPECT_TRUE(wizard().isVisible());
    EXPECT_FALSE(windows.progress->isVisible());

    Control<DirectoryEdit>("destinationField")->setText(QString::fromStdString(target.Path()));
    // The refusal moved the focus to the destination field for correction, so the field under test
    // has to be focused again.
    widget->setFocus();
    // Armed only now, since the refused press above must not open the progress window at all.
    PressWhenReady ok(windows.progress, "okButton");
    QTest::keyClick(widget, Qt::Key_Enter);
    EXPECT_FALSE(wizard().isVisible());
    EXPECT_EQ(wizard().result(), QDialog::Accepted);
    EXPECT_EQ(LogLines(*windows.progress).last(), "Finished.");
  }
}

TEST_F(ImportWizardTests, TabGoesThroughTheOptionsInReadingOrder) {
  TempFolder source;
  OpenAndScan(source.Path());
  ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard()));
  Control<QRadioButton>("moveButton")->setFocus();
  QStringList order;
  // Nine turns for the nine expected stops: the name is noted before each Tab, so the last Tab,
  // which leaves "startButton", adds nothing to the list.
  for (int i = 0; i < 9; ++i) {
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus->isVisible());
    order << focus->objectName();
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  // The radio buttons are one stop, as a group of them is.
  EXPECT_EQ(order, QStringList({"moveButton", "skipImportedBox", "rawVideoBox", "intervalBox",
                                "takenTimeBox", "destinationEdit", "browseButton", "cancelButton",
                                "startButton"}));
}

} // namespace
} // namespace lumora::testing

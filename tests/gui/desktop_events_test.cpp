// The progress window and the import wizard against what a desktop does to them: a window
// restored from the taskbar while a run goes on (Qt then sends the window system's own show
// event), minimizing, maximizing, the keyboard, and the frame.
#include "common/errors.h"
#include "gui_support.h"
#include "support/temp_folder.h"
#include "wizard/directory_edit.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWindowStateChangeEvent>
#include <filesystem>
#include <gtest/gtest.h>

namespace lumora::testing {
namespace {

namespace fs = std::filesystem;

// What Qt does when the window manager brings a minimized window back: the state change from
// minimized arrives, and the widget gets the window system's own (spontaneous) show event.
void RestoreFromTaskbar(QWidget *window) {
  QWindowStateChangeEvent restored(Qt::WindowMinimized);
  QCoreApplication::sendEvent(window, &restored);
}

TEST(DesktopEvents, ConversionWindowRestoredMidRunRunsOnce) {
  TempFolder temp;
  const std::string source = temp / "Trip";
  WritePictures(source, 24);
  Windows windows;
  ProgressWindow &progress = *windows.progress;

  OnceWhen midRun([&] { return progress.Running() && LogLines(progress).size() > 6; },
                  [&] { RestoreFromTaskbar(&progress); });
  PressWhenReady ok(&progress, "okButton");
  progress.Run(BookAndZipRun(source));

  ASSERT_TRUE(midRun.done);
  const QStringList log = LogLines(progress);
  // One header (never cleared), one ZIP step, one summary.
  EXPECT_EQ(log.first(), "Processing pictures ---");
  EXPECT_EQ(log.count(QStringLiteral("Processing pictures ---")), 1);
  EXPECT_EQ(log.count(QStringLiteral("Creating ZIP archive")), 1);
  EXPECT_EQ(log.filter(QStringLiteral("Finished")).size(), 1);
  EXPECT_EQ(log.last(), "Finished: 24 pictures processed, 0 errors.");
  EXPECT_TRUE(windows.prompts.asked.isEmpty());
  const std::string output = source + "/Trip Revised";
  EXPECT_TRUE(fs::exists(output + "/Lumora.pdf"));
  EXPECT_TRUE(fs::exists(output + "/Lumora.zip"));
}

using WizardOnTheDesktop = WizardTest;

TEST_F(WizardOnTheDesktop, ChoicesAndListSurviveARestoreAndTheImportRunsOnce) {
  TempFolder source;
  TempFolder target;
  // Enough pictures that the run is still going when the window sees its seventh line, also on
  // a loaded machine where the copies of a few small files are done in one time slice.
  WritePictures(source / "DCIM", 150);
  OpenAndScan(source.Path());
  Control<QRadioButton>("copyButton")->setChecked(true);
  Control<DirectoryEdit>("destinationField")->setText(QString::fromStdString(target.Path()));

  RestoreFromTaskbar(&wizard());
  EXPECT_TRUE(Control<QRadioButton>("copyButton")->isChecked()); // Start must not move now
  EXPECT_EQ(Control<DirectoryEdit>("destinationField")->text().toStdString(), target.Path());
  EXPECT_EQ(wizard().Pictures().size(), 150u);

  ProgressWindow &progress = *windows.progress;
  OnceWhen midImport([&] { return progress.Running() && LogLines(progress).size() > 6; },
                     [&] {
                       RestoreFromTaskbar(&wizard());
                       RestoreFromTaskbar(&progress);
                     });
  PressWhenReady ok(&progress, "okButton");
  Control<QPushButton>("startButton")->click();

  ASSERT_TRUE(midImport.done);
  EXPECT_EQ(wizard().result(), QDialog::Accepted);
  const QStringList log = LogLines(progress);
  EXPECT_EQ(log.filter(QStringLiteral("Error")).size(), 0) << log.join('\n').toStdString();
  EXPECT_EQ(log.first(), "COPY pictures ---"); // one header, never cleared
  EXPECT_EQ(log.filter(QStringLiteral("From: ")).size(), 1);
  EXPECT_EQ(log.last(), "Finished.");
  int copies = 0;
  for (const auto &entry : fs::recursive_directory_iterator(target.Path())) {
    copies += entry.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(copies, 150);
  EXPECT_TRUE(fs::exists(source / "DCIM/IMG_001.jpg")); // copied, not moved
}

TEST_F(WizardOnTheDesktop, KeyboardAfterTheScan) {
  TempFolder source;
  OpenAndScan(source.Path());
  auto *cancel = Control<QPushButton>("cancelButton");
  EXPECT_EQ(wizard().focusWidget(), Control<QPushButton>("startButton")); // Start has the focus
  cancel->setFocus();
  QTest::keyClick(cancel, Qt::Key_Return); // Enter on "Cancel" neither cancels nor starts
  EXPECT_TRUE(wizard().isVisible());
  EXPECT_FALSE(windows.progress->isVisible());
  QTest::keyClick(cancel, Qt::Key_Space); // Space presses the focused button
  EXPECT_FALSE(wizard().isVisible());
  EXPECT_EQ(wizard().result(), QDialog::Rejected);
}

TEST(DesktopEvents, DialogsComeBackFromMinimizeOrMaximizeAndHaveNoWindowButtons) {
  Windows windows;
  TempFolder card;
  for (ToolDialog *dialog : std::initializer_list<ToolDialog *>{windows.progress, windows.wizard}) {
    const Qt::WindowFlags flags = dialog->windowFlags();
    for (const Qt::WindowType button : {Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                        Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint}) {
      EXPECT_FALSE(flags.testFlag(button)) << dialog->windowTitle().toStdString();
    }
    // Off Windows the window manager would add buttons to any title bar: the dialog draws its
    // own caption instead.
    EXPECT_EQ(flags.testFlag(Qt::FramelessWindowHint), dialog->DrawsOwnCaption());

    if (dialog == windows.wizard) {
      windows.wizard->Prepare(card.Path());
    }
    dialog->show();
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()); // no resizing by the window manager
    for (const Qt::WindowState state :
         {Qt::WindowMinimized, Qt::WindowMaximized, Qt::WindowFullScreen}) {
      dialog->setWindowState(state);
      QTest::qWait(20);
      EXPECT_EQ(dialog->windowState(), Qt::WindowNoState) << dialog->windowTitle().toStdString();
      EXPECT_TRUE(dialog->isVisible());
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !windows.wizard->Scanning(); }));
    dialog->hide();
  }
  // On a screen with room for them, the dialogs get at least their designed size.
  EXPECT_EQ(windows.progress->Client()->size(), QSize(716, 326));
  EXPECT_GE(windows.wizard->Client()->width(), 388);
  EXPECT_GE(windows.wizard->Client()->height(), 448);
}

TEST(DesktopEvents, AFailingDriveCheckIsReportedInTheErrorBox) {
  class FailingDrives : public DriveLister {
  public:
    std::vector<std::string> ListDrives() override { throw LumoraError("Not a valid drive ID"); }
  };
  LumoraApplication &app = App();
  QStringList shown;
  const auto previous = app.errorBox;
  app.errorBox = [&shown](const QString &message) { shown << message; };
  Windows windows([](WindowServices &services) {
    services.driveCheck.drives = std::make_shared<FailingDrives>();
  });
  MainWindow &form = *windows.main;
  Child<QPushButton>(form, "recheckButton")->click(); // arms the check; it starts 100 ms later
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 2000));
  app.errorBox = previous;
  EXPECT_EQ(shown, QStringList({"Not a valid drive ID"}));
  EXPECT_FALSE(form.DriveChecks().Running());
  EXPECT_FALSE(Child<QPushButton>(form, "importButton")->isHidden()); // the tab is usable again
}

} // namespace
} // namespace lumora::testing

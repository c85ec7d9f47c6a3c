// The progress window and the import wizard against what a desktop does to them: a window
// restored from the taskbar (Qt then sends the window system's own show event), a second showing
// by the program, minimizing, Escape and close requests while a run or a scan is going, the
// keyboard, and the frame.
#include "app/run_mode.h"
#include "common/errors.h"
#include "ffolder/directory_edit.h"
#include "gui_support.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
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

// Counts the spontaneous show events a widget receives, to prove that a restore was delivered.
class SpontaneousShows : public QObject {
public:
  explicit SpontaneousShows(QWidget *watched) { watched->installEventFilter(this); }
  int count = 0;

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Show && event->spontaneous()) {
      ++count;
    }
    return false;
  }
};

// Polls while the test's modal loop or scan runs and acts once when `ready` holds.
class OnceWhen {
public:
  OnceWhen(std::function<bool()> ready, std::function<void()> act) {
    timer_.setInterval(0); // at every turn of the event loop, also inside a run's PumpEvents
    QObject::connect(&timer_, &QTimer::timeout, [this, ready, act] {
      if (!done && ready()) {
        done = true;
        act();
      }
    });
    timer_.start();
  }
  bool done = false;

private:
  QTimer timer_;
};

QStringList LogLines(const TFormReport &report) {
  return report.Memo1->toPlainText().split(QLatin1Char('\n'));
}

TEST(DesktopEvents, ConversionWindowRestoredOrShownAgainMidRunRunsOnce) {
  TempFolder temp;
  const std::string source = temp / "Trip";
  WritePictures(source, 24);
  Windows windows;
  TFormReport &report = *windows.report;
  PrepareBookAndZipRun(report, source);

  SpontaneousShows shows(&report);
  OnceWhen midRun([&] { return report.Running() && LogLines(report).size() > 6; },
                  [&] {
                    RestoreFromTaskbar(&report);
                    report.FormShow();    // a showing while the run goes on
                    report.Timer1Timer(); // and a stray tick of the run's timer
                  });
  WhenShown pressOk(
      &report, [&] { return !report.BtnOK->isHidden(); }, [&] { report.BtnOK->click(); });
  report.exec();

  ASSERT_TRUE(midRun.done);
  EXPECT_GE(shows.count, 1);
  const QStringList log = LogLines(report);
  // One header (never cleared), one ZIP step, one summary.
  EXPECT_EQ(log.first(), "Processing pictures ---");
  EXPECT_EQ(log.count(QStringLiteral("Processing pictures ---")), 1);
  EXPECT_EQ(log.count(QStringLiteral("Creating ZIP archive")), 1);
  EXPECT_EQ(log.filter(QStringLiteral("Finished")).size(), 1);
  EXPECT_EQ(log.last(), "Finished: 24 pictures processed, 0 errors.");
  EXPECT_TRUE(windows.prompts.asked.isEmpty()); // no overwrite question from a second run
  const std::string output = source + "/Trip Revised";
  EXPECT_TRUE(fs::exists(output + "/Lumora.pdf"));
  EXPECT_TRUE(fs::exists(output + "/Lumora.zip"));
  int pdfCopies = 0;
  for (const auto &entry : fs::directory_iterator(output)) {
    pdfCopies += entry.path().string().ends_with("_pdf.jpg") ? 1 : 0;
  }
  EXPECT_EQ(pdfCopies, 0);
}

using WizardOnTheDesktop = WizardTest;

TEST_F(WizardOnTheDesktop, RestoreDuringTheScanNeitherRestartsNorEmptiesIt) {
  TempFolder source;
  WritePictures(source / "DCIM/100CAMERA", 15);
  WritePictures(source / "DCIM/101CAMERA", 15);
  OnceWhen midScan([&] { return wizard().Scanning() && wizard().Pictures().size() >= 5; },
                   [&] {
                     RestoreFromTaskbar(&wizard());
                     wizard().FormShow();
                     QTest::keyClick(&wizard(), Qt::Key_Escape); // no way out mid-scan
                     wizard().close();
                   });
  OpenAndScan(source.Path());
  ASSERT_TRUE(midScan.done);
  EXPECT_TRUE(wizard().isVisible());
  EXPECT_FALSE(wizard().TmrScan->isActive()); // no second scan scheduled
  EXPECT_EQ(wizard().Label1->text(), "Scan complete - 30 image(s) found");
  EXPECT_EQ(wizard().Pictures().size(), 30u);
}

TEST_F(WizardOnTheDesktop, ChoicesAndListSurviveARestoreAndTheImportRunsOnce) {
  TempFolder source;
  TempFolder target;
  WritePictures(source / "DCIM", 20);
  OpenAndScan(source.Path());
  wizard().RBCopy->setChecked(true);
  wizard().DirectoryEdit1->setText(QString::fromStdString(target.Path()));

  RestoreFromTaskbar(&wizard());
  EXPECT_TRUE(wizard().RBCopy->isChecked()); // a Start now must not move the originals
  EXPECT_EQ(wizard().DirectoryEdit1->text().toStdString(), target.Path());
  EXPECT_EQ(wizard().Pictures().size(), 20u);

  TFormReport &report = *windows.report;
  OnceWhen midImport([&] { return report.Running() && LogLines(report).size() > 6; },
                     [&] {
                       RestoreFromTaskbar(&wizard());
                       RestoreFromTaskbar(&report);
                       wizard().FormShow();
                       wizard().reject();
                     });
  WhenShown pressOk(
      &report, [&] { return !report.BtnOK->isHidden(); }, [&] { report.BtnOK->click(); });
  wizard().Button1Click();

  ASSERT_TRUE(midImport.done);
  EXPECT_EQ(wizard().result(), QDialog::Accepted);
  const QStringList log = LogLines(report);
  EXPECT_EQ(log.filter(QStringLiteral("Error")).size(), 0) << log.join('\n').toStdString();
  EXPECT_EQ(log.first(), "COPY pictures ---"); // one header, never cleared
  EXPECT_EQ(log.filter(QStringLiteral("From: ")).size(), 1);
  EXPECT_EQ(log.last(), "Finished.");
  int copies = 0;
  for (const auto &entry : fs::recursive_directory_iterator(target.Path())) {
    copies += entry.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(copies, 20);
  EXPECT_TRUE(fs::exists(source / "DCIM/IMG_001.jpg")); // copied, not moved
}

TEST_F(WizardOnTheDesktop, KeyboardAfterTheScan) {
  TempFolder source;
  OpenAndScan(source.Path());
  EXPECT_EQ(wizard().focusWidget(), wizard().Button1); // "Start" takes the focus
  QTest::keyClick(wizard().Button2, Qt::Key_Return);   // Enter on a focused button presses it
  EXPECT_FALSE(wizard().isVisible());
  EXPECT_EQ(wizard().result(), QDialog::Rejected);
}

TEST(DesktopEvents, FinishedProgressWindowClosesWithEnter) {
  Windows windows;
  TFormReport &report = *windows.report;
  SetRunMode(RunMode::Import);
  report.show();
  report.Timer2->stop();
  QTest::keyClick(&report, Qt::Key_Return); // nothing to press while the run goes on
  EXPECT_TRUE(report.isVisible());
  report.Finish("Finished.");
  QTest::keyClick(&report, Qt::Key_Return);
  EXPECT_FALSE(report.isVisible());
  EXPECT_EQ(report.result(), QDialog::Accepted);
}

TEST(DesktopEvents, MinimizedDialogsComeBackAndHaveNoWindowButtons) {
  Windows windows;
  SetRunMode(RunMode::Import);
  for (ToolDialog *dialog : std::initializer_list<ToolDialog *>{windows.report, windows.folder}) {
    const Qt::WindowFlags flags = dialog->windowFlags();
    for (const Qt::WindowType button : {Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                        Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint}) {
      EXPECT_FALSE(flags.testFlag(button)) << dialog->windowTitle().toStdString();
    }
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    // Off Windows the window manager would add buttons to any title bar: the dialog draws its
    // own caption instead.
    EXPECT_EQ(flags.testFlag(Qt::FramelessWindowHint), dialog->DrawsOwnCaption());

    dialog->show();
    windows.report->Timer2->stop();
    windows.folder->TmrScan->stop();
    dialog->showMinimized();
    QTest::qWait(20);
    EXPECT_FALSE(dialog->isMinimized()) << dialog->windowTitle().toStdString();
    EXPECT_TRUE(dialog->isVisible());
    dialog->hide();
  }
  EXPECT_EQ(windows.report->Client()->size(), QSize(716, 326));
  EXPECT_EQ(windows.folder->Client()->size(), QSize(388, 448));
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
  Windows windows;
  TForm1 &form = *windows.main;
  form.driveLister = std::make_unique<FailingDrives>();
  form.Button1->click(); // arms the check; its timer fires 100 ms later
  EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 2000));
  app.errorBox = previous;
  EXPECT_EQ(shown, QStringList({"Not a valid drive ID"}));
  EXPECT_FALSE(form.DriveCheckRunning());
  EXPECT_FALSE(form.Button2->isHidden()); // the tab is usable again
}

} // namespace
} // namespace lumora::testing

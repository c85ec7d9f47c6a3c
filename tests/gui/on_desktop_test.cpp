// The dialogs on a real X server with a window manager (tests/gui/on_desktop.sh starts Xvfb and
// openbox and runs these with the xcb platform; elsewhere they are skipped): minimizing through
// the window manager during a run, the frame the window manager gives, and the place of each
// showing.
#include "app/run_mode.h"
#include "gui_support.h"
#include "support/temp_folder.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

namespace lumora::testing {
namespace {

namespace fs = std::filesystem;

class OnDesktop : public ::testing::Test {
protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
      GTEST_SKIP() << "needs an X server with a window manager (tests/gui/on_desktop.sh)";
    }
  }
};

// A window property as xprop prints it, e.g. "_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0".
QString WindowProperty(const QWidget &window, const char *name) {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"),
              {QStringLiteral("-id"), QString::number(window.winId()), QString::fromLatin1(name)});
  xprop.waitForFinished(5000);
  return QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
}

TEST_F(OnDesktop, MinimizedDuringARunTheWindowComesBackAndTheRunFinishesOnce) {
  TempFolder temp;
  const std::string source = temp / "Trip";
  WritePictures(source, 40, 800, 600);
  Windows windows;
  windows.main->show();
  TFormReport &report = *windows.report;
  PrepareBookAndZipRun(report, source);

  int minimized = 0;
  QTimer poll;
  poll.setInterval(0); // at every turn of the event loop, also inside the run's PumpEvents
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // Asks the window manager to minimize the window (WM_CHANGE_STATE), twice during the run.
    if (report.Running() && minimized < 2 && report.Memo1->blockCount() > 8 + 12 * minimized &&
        !report.isMinimized()) {
      ++minimized;
      report.showMinimized();
    }
  });
  poll.start();
  bool leftMinimized = false;
  WhenShown pressOk(
      &report, [&] { return !report.BtnOK->isHidden(); },
      [&] {
        QTest::qWait(200);
        leftMinimized = report.isMinimized() || windows.main->isMinimized() ||
                        !WindowProperty(report, "WM_STATE").contains("Normal");
        report.BtnOK->click();
      });
  report.exec();

  EXPECT_GE(minimized, 1); // twice when the run lasts long enough
  EXPECT_FALSE(leftMinimized);
  const QStringList log = report.Memo1->toPlainText().split(QLatin1Char('\n'));
  EXPECT_EQ(log.count(QStringLiteral("Processing pictures ---")), 1);
  EXPECT_EQ(log.filter(QStringLiteral("Finished")).size(), 1);
  EXPECT_EQ(log.last(), "Finished: 40 pictures processed, 0 errors.");
  EXPECT_TRUE(windows.prompts.asked.isEmpty());
  EXPECT_TRUE(fs::exists(source + "/Trip Revised/Lumora.pdf"));
  EXPECT_TRUE(fs::exists(source + "/Trip Revised/Lumora.zip"));
}

TEST_F(OnDesktop, DialogsHaveNoWindowManagerButtonsAndOpenCentredEachTime) {
  Windows windows;
  windows.main->show();
  SetRunMode(RunMode::Import);
  const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
  for (ToolDialog *dialog : std::initializer_list<ToolDialog *>{windows.report, windows.folder}) {
    QPoint firstPlace;
    for (int showing = 0; showing < 3; ++showing) {
      dialog->show();
      windows.report->Timer2->stop();
      windows.folder->TmrScan->stop();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
      QTest::qWait(100);
      // The window manager draws no frame of its own, so it has no buttons to offer.
      EXPECT_EQ(WindowProperty(*dialog, "_NET_FRAME_EXTENTS"),
                "_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0");
      const QPoint centre = dialog->frameGeometry().center();
      EXPECT_LE((centre - screenCentre).manhattanLength(), 2) << "showing " << showing;
      if (showing == 0) {
        firstPlace = dialog->pos();
      }
      EXPECT_EQ(dialog->pos(), firstPlace) << "showing " << showing;
      dialog->hide();
      QTest::qWait(50);
    }
  }
}

} // namespace
} // namespace lumora::testing

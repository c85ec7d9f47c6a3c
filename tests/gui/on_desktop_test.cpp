// The dialogs on a real desktop: on an X server with a window manager (tests/gui/on_desktop.sh
// starts Xvfb and openbox and runs these with the xcb platform) and with the Windows platform
// (scripts/windows-gui-test.sh); offscreen they are skipped. Minimizing through the window
// manager during a run, the frame of the dialogs, and the place of each showing.
#include "gui_support.h"
#include "support/temp_folder.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace lumora::testing {
namespace {

namespace fs = std::filesystem;

class OnDesktop : public ::testing::Test {
protected:
  void SetUp() override {
    if (!OnX11() && QGuiApplication::platformName() != QLatin1String("windows")) {
      GTEST_SKIP() << "needs a desktop: an X server with a window manager "
                      "(tests/gui/on_desktop.sh) or Windows";
    }
  }
  static bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }
};

#ifndef _WIN32
// A window property as xprop prints it, e.g. "_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0".
QString WindowProperty(const QWidget &window, const char *name) {
  QProcess xprop;
  xprop.start(QStringLiteral("xprop"),
              {QStringLiteral("-id"), QString::number(window.winId()), QString::fromLatin1(name)});
  xprop.waitForFinished(5000);
  return QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
}
#endif

// Whether the window system shows the window minimized, whatever Qt believes.
bool ShownMinimized(const QWidget &window) {
#ifdef _WIN32
  return IsIconic(reinterpret_cast<HWND>(window.winId())) != 0;
#else
  return !WindowProperty(window, "WM_STATE").contains("Normal");
#endif
}

// The window system offers no buttons for the window: on X11 the window manager draws no frame
// at all (the caption is the dialog's own), on Windows the native title bar has no system menu,
// so no close, minimize or maximize button.
::testing::AssertionResult HasNoFrameButtons(const QWidget &window) {
#ifdef _WIN32
  const LONG_PTR style = GetWindowLongPtrW(reinterpret_cast<HWND>(window.winId()), GWL_STYLE);
  if ((style & WS_CAPTION) == WS_CAPTION &&
      (style & (WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) == 0) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "window style " << std::hex << style;
#else
  const QString extents = WindowProperty(window, "_NET_FRAME_EXTENTS");
  if (extents == "_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0") {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << extents.toStdString();
#endif
}

// The dialog belongs to the main window: on X11 it is transient for it (the window manager then
// gives it no taskbar entry of its own); on Windows it is owned by it.
::testing::AssertionResult HasNoTaskbarEntry(const QWidget &dialog, const QWidget &owner) {
#ifdef _WIN32
  const HWND ownerHandle = GetWindow(reinterpret_cast<HWND>(dialog.winId()), GW_OWNER);
  if (ownerHandle == reinterpret_cast<HWND>(owner.winId())) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "not owned by the main window";
#else
  const QString transient = WindowProperty(dialog, "WM_TRANSIENT_FOR");
  if (transient.contains(QString::number(owner.winId(), 16))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << transient.toStdString() << " main window 0x"
                                       << QString::number(owner.winId(), 16).toStdString();
#endif
}

TEST_F(OnDesktop, MinimizedDuringARunTheWindowComesBackAndTheRunFinishesOnce) {
  TempFolder temp;
  const std::string source = temp / "Trip";
  WritePictures(source, 40, 800, 600);
  Windows windows;
  windows.main->show();
  ProgressWindow &report = *windows.progress;
  auto *logView = Child<QPlainTextEdit>(report, "logView");
  auto *ok = Child<QPushButton>(report, "okButton");

  int minimized = 0;
  QTimer poll;
  poll.setInterval(0); // at every turn of the event loop, also inside the run's PumpEvents
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // Asks the window manager to minimize the window (WM_CHANGE_STATE), twice during the run.
    if (report.Running() && minimized < 2 && logView->blockCount() > 8 + 12 * minimized &&
        !report.isMinimized()) {
      ++minimized;
      report.showMinimized();
    }
  });
  poll.start();
  bool leftMinimized = false;
  QTimer pressOk;
  pressOk.setInterval(10);
  QObject::connect(&pressOk, &QTimer::timeout, [&] {
    if (report.isVisible() && ok->isVisible()) {
      pressOk.stop();
      QTest::qWait(200);
      leftMinimized = report.isMinimized() || windows.main->isMinimized() || ShownMinimized(report);
      ok->click();
    }
  });
  pressOk.start();
  report.Run(BookAndZipRun(source));

  EXPECT_GE(minimized, 1); // twice when the run lasts long enough
  EXPECT_FALSE(leftMinimized);
  const QStringList log = LogLines(report);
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
  ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.main.get()));
  TempFolder card;
  const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
  for (ToolDialog *dialog : std::initializer_list<ToolDialog *>{windows.progress, windows.wizard}) {
    QPoint firstPlace;
    for (int showing = 0; showing < 3; ++showing) {
      if (dialog == windows.wizard) {
        windows.wizard->Prepare(card.Path());
      }
      dialog->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
      QTest::qWait(100);
      EXPECT_TRUE(HasNoFrameButtons(*dialog));
      // Centred on the screen as placed, or on the main window where the window manager centres
      // a transient over its owner (openbox does when it maps the dialog before its position
      // hint arrives, as it may on a busy machine): either way in the middle of the main
      // window's screen, and in the same place every time.
      const QPoint centre = dialog->frameGeometry().center();
      const QPoint ownerCentre = windows.main->frameGeometry().center();
      EXPECT_TRUE((centre - screenCentre).manhattanLength() <= 2 ||
                  (centre - ownerCentre).manhattanLength() <= 2)
          << "showing " << showing << ": centre " << centre.x() << "," << centre.y();
      if (showing == 0) {
        firstPlace = dialog->pos();
      }
      EXPECT_EQ(dialog->pos(), firstPlace) << "showing " << showing;
      EXPECT_TRUE(HasNoTaskbarEntry(*dialog, *windows.main));
      EXPECT_TRUE(QTest::qWaitFor([&] { return !windows.wizard->Scanning(); }));
      dialog->hide();
      QTest::qWait(50);
    }
  }
}

} // namespace
} // namespace lumora::testing

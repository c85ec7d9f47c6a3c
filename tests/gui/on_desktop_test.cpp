// The dialogs on a real desktop: on an X server with a window manager (tests/gui/on_desktop.sh
// starts Xvfb and openbox and runs these with the xcb platform) and with the Windows platform
// (scripts/windows-gui-test.sh); offscreen they are skipped. Minimizing through the window
// manager during a run, the frame of the dialogs, and the place of each showing.
#include "gui_support.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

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

// The window's rectangle as the window system keeps it on the screen: on Windows with its title
// bar and all its borders, also those the system may leave invisible.
QRect SystemWindowRect(const QWidget &window) {
#ifdef _WIN32
  RECT outer{};
  if (!GetWindowRect(reinterpret_cast<HWND>(window.winId()), &outer)) {
    return {};
  }
  const qreal ratio = window.devicePixelRatioF();
  return QRect(qRound(outer.left / ratio), qRound(outer.top / ratio),
               qRound((outer.right - outer.left) / ratio),
               qRound((outer.bottom - outer.top) / ratio));
#else
  return window.frameGeometry();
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
  poll.setInterval(0); // at every turn of the event loop, while the run goes on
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

TEST_F(OnDesktop, DialogsHaveNoWindowManagerButtonsAndOpenOverTheMainWindowEachTime) {
  Windows windows;
  MainWindow &main = *windows.main;
  main.resize(800, 600);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  TempFolder card;
  // The main window off the screen's middle: the dialogs open over its middle. Then half past
  // the screen's right edge: the dialogs stay wholly on the screen, as near its middle as that
  // allows.
  const QPoint places[] = {available.topLeft() + QPoint(20, 20),
                           QPoint(available.right() - 300, available.top() + 100)};
  for (const QPoint place : places) {
    main.move(place);
    ASSERT_TRUE(QTest::qWaitFor([&] { return main.pos() == place; }));
    const QPoint ownerCentre = main.frameGeometry().center();
    for (ToolDialog *dialog :
         std::initializer_list<ToolDialog *>{windows.progress, windows.wizard}) {
      QPoint firstPlace;
      for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE("main window at " + std::to_string(place.x()) + "," +
                     std::to_string(place.y()) + ", showing " + std::to_string(showing));
        if (dialog == windows.wizard) {
          windows.wizard->Prepare(card.Path());
        }
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QTest::qWait(100);
        EXPECT_TRUE(HasNoFrameButtons(*dialog));
        // The window as the system keeps it on the screen: with its title bar and borders on
        // Windows, the window alone elsewhere (no frame of the window manager's, above).
        const QRect frame = SystemWindowRect(*dialog);
        EXPECT_TRUE(available.contains(frame));
        QRect expected(QPoint(), frame.size());
        expected.moveCenter(ownerCentre);
        expected.moveLeft(std::clamp(expected.left(), available.left(),
                                     available.right() + 1 - expected.width()));
        expected.moveTop(std::clamp(expected.top(), available.top(),
                                    available.bottom() + 1 - expected.height()));
        EXPECT_LE((frame.topLeft() - expected.topLeft()).manhattanLength(), 2)
            << "at " << frame.x() << "," << frame.y() << ", not " << expected.x() << ","
            << expected.y();
        if (showing == 0) {
          firstPlace = dialog->pos();
        }
        EXPECT_EQ(dialog->pos(), firstPlace);
        EXPECT_TRUE(HasNoTaskbarEntry(*dialog, main));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !windows.wizard->Scanning(); }));
        dialog->hide();
        QTest::qWait(50);
      }
    }
  }
}

// After a run's "Ok" and after the wizard the main window is the active one again, with the
// keyboard focus on its first option, every time (the window manager chooses which window gets
// the focus when a modal window goes).
TEST_F(OnDesktop, TheKeyboardComesBackToTheMainWindowEveryTime) {
  TempFolder temp;
  WritePictures(temp / "Trip", 2);
  Windows windows;
  MainWindow &main = *windows.main;
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  windows.prompts.folder = QString::fromStdString(temp / "Trip");
  windows.prompts.answer = true; // overwrite the earlier run's pictures
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    {
      WhenShown pressOk(
          windows.progress,
          [&] { return Child<QPushButton>(*windows.progress, "okButton")->isVisible(); },
          [&] {
            // Pressed as the user does: Enter on the focused "Ok".
            QTest::keyClick(Child<QWidget>(*windows.progress, "okButton"), Qt::Key_Return);
          });
      Child<QPushButton>(main, "startButton")->click();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &main; }));
    EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(main, "size640Box"));
  }
  main.hide();
}

} // namespace
} // namespace lumora::testing

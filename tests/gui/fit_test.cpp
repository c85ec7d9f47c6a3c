// The three windows on the screen the test runs with (ctest runs these once each at 100 % on
// 1280x1024, 125 % on 1366x768 and 200 % on 1280x900): every window lies inside the screen's
// available area, no control is squeezed below the size it needs, and on a screen of at least
// 1366x768 at 125 % the main window needs no scrolling.
#include "gui_support.h"
#include "support/temp_folder.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QThread>
#include <gtest/gtest.h>

namespace lumora::testing {
namespace {

// The window's visible controls: each at least as large as it needs to be read and used, and
// inside the window (inside the scrolled panels for those that scroll).
void ExpectControlsFit(const QWidget &window, int minimum, const QWidget *scrolled = nullptr) {
  const QList<QWidget *> children = window.findChildren<QWidget *>();
  int checked = 0;
  for (const QWidget *child : children) {
    if (!child->isVisible() || child->objectName().startsWith(QLatin1String("qt_"))) {
      continue; // Qt's inner parts follow rules of their own
    }
    const std::string name = child->metaObject()->className() + std::string(" '") +
                             child->objectName().toStdString() + "' in " +
                             window.objectName().toStdString();
    const bool control = qobject_cast<const QAbstractButton *>(child) != nullptr ||
                         qobject_cast<const QLineEdit *>(child) != nullptr ||
                         qobject_cast<const QComboBox *>(child) != nullptr ||
                         qobject_cast<const QAbstractSpinBox *>(child) != nullptr ||
                         qobject_cast<const QSlider *>(child) != nullptr;
    const auto *label = qobject_cast<const QLabel *>(child);
    const std::string shownText =
        label != nullptr ? " \"" + label->text().left(40).toStdString() + "\"" : std::string();
    if (control) {
      EXPECT_GE(child->height(), child->minimumSizeHint().height()) << name;
      if (qobject_cast<const QCheckBox *>(child) != nullptr ||
          qobject_cast<const QRadioButton *>(child) != nullptr) {
        // A box and its caption keep their whole height, also at 200 %.
        EXPECT_GE(child->height(), child->sizeHint().height()) << name;
      }
      EXPECT_GE(child->width(), std::min(child->minimumSizeHint().width(), 40)) << name;
    } else if (label != nullptr && label->wordWrap() && !label->text().isEmpty()) {
      EXPECT_GE(label->height() + 2, label->heightForWidth(label->width())) << name << shownText;
    } else {
      continue;
    }
    ++checked;
    const QWidget *frame =
        scrolled != nullptr && scrolled->isAncestorOf(child) ? scrolled : &window;
    const QRect placed(child->mapTo(frame, QPoint(0, 0)), child->size());
    EXPECT_TRUE(frame->rect().contains(placed)) << name;
  }
  EXPECT_GE(checked, minimum) << window.objectName().toStdString();
}

TEST(Fit, EveryWindowLiesInsideTheScreenWithItsControlsReadable) {
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  Windows windows;
  MainWindow &main = *windows.main;
  main.setObjectName(QStringLiteral("main window"));
  main.showMaximized();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
  QTest::qWait(50);
  EXPECT_TRUE(available.contains(main.geometry()))
      << main.width() << "x" << main.height() << "+" << main.x() << "+" << main.y() << " on "
      << available.width() << "x" << available.height() << "+" << available.x() << "+"
      << available.y();
  auto *scroll = Child<QScrollArea>(main, "panelScroll");
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  if (available.width() >= 1092 && available.height() >= 614) {
    // 1366x768 at 125 % and anything larger: everything in view at once.
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  }
  ExpectControlsFit(main, 8, scroll->widget());

  // Each dialog where it lies: inside the screen and centred over the main window.
  const auto expectPlaced = [&](const QWidget &dialog) {
    EXPECT_TRUE(available.contains(dialog.frameGeometry())) << dialog.objectName().toStdString();
    EXPECT_LE((dialog.frameGeometry().center() - main.frameGeometry().center()).manhattanLength(),
              2)
        << dialog.objectName().toStdString();
  };

  // The progress window while a run goes on (bar and "Cancel") and at its end ("Ok").
  ProgressWindow &progress = *windows.progress;
  progress.setObjectName(QStringLiteral("progress window"));
  int looks = 0;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto *cancel = Child<QPushButton>(progress, "cancelButton");
    auto *ok = Child<QPushButton>(progress, "okButton");
    if (looks == 0 && cancel->isVisible()) {
      ++looks;
      expectPlaced(progress);
      ExpectControlsFit(progress, 2);
      cancel->click();
    } else if (looks == 1 && ok->isVisible()) {
      ++looks;
      ExpectControlsFit(progress, 2);
      ok->click();
    }
  });
  poll.start();
  progress.Run([](ProgressLog &log, Confirmation &) {
    log.SetProgress(1, 3, 1);
    log.AddLine("IMG_001.jpg");
    while (!log.CancelRequested()) {
      QThread::msleep(1);
    }
    WriteClosingLines(log, "Finished.");
    return RunOutcome{};
  });
  EXPECT_EQ(looks, 2);

  TempFolder card;
  ImportWizard &wizard = *windows.wizard;
  wizard.setObjectName(QStringLiteral("import wizard"));
  wizard.Prepare(card.Path());
  wizard.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard.Scanning(); }));
  QTest::qWait(20);
  expectPlaced(wizard);
  // Where the screen is too short for the options, they scroll above the buttons.
  ExpectControlsFit(wizard, 8, Child<QWidget>(wizard, "optionFields"));
  wizard.hide();
  main.hide();
}

} // namespace
} // namespace lumora::testing

// The three windows on the screen the test runs with (ctest runs these once each at 100 % on
// 1280x1024, 125 % on 1366x768 and 200 % on 1280x900): every window lies inside the screen's
// available area, no control is squeezed below the size it needs, and on a screen of at least
// 1366x768 at 125 % the main window needs no scrolling.
#include "gui_support.h"
#include "support/temp_folder.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <gtest/gtest.h>

namespace lumora::testing {
namespace {

// The window's visible controls: each at least as large as it needs to be read and used, and
// inside the window (inside the scrolled panels for those that scroll).
void ExpectControlsFit(const QWidget &window, const QWidget *scrolled = nullptr) {
  const QList<QWidget *> children = window.findChildren<QWidget *>();
  int checked = 0;
  for (const QWidget *child : children) {
    if (!child->isVisible() || child->objectName() == QLatin1String("promotion")) {
      continue; // the promotion gives way where room is short; it holds no control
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
    if (control) {
      EXPECT_GE(child->height(), child->minimumSizeHint().height()) << name;
      EXPECT_GE(child->width(), std::min(child->minimumSizeHint().width(), 40)) << name;
    } else if (label != nullptr && label->wordWrap() && !label->text().isEmpty()) {
      EXPECT_GE(label->height() + 2, label->heightForWidth(label->width())) << name;
    } else {
      continue;
    }
    ++checked;
    const QWidget *frame =
        scrolled != nullptr && scrolled->isAncestorOf(child) ? scrolled : &window;
    const QRect placed(child->mapTo(frame, QPoint(0, 0)), child->size());
    EXPECT_TRUE(frame->rect().contains(placed)) << name;
  }
  EXPECT_GT(checked, 5) << window.objectName().toStdString();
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
      << main.width() << "x" << main.height() << " on " << available.width() << "x"
      << available.height();
  auto *scroll = Child<QScrollArea>(main, "panelScroll");
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  if (available.width() >= 1092 && available.height() >= 614) {
    // 1366x768 at 125 % and anything larger: everything in view at once.
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  }
  ExpectControlsFit(main, scroll->widget());

  TempFolder card;
  ProgressWindow &progress = *windows.progress;
  progress.setObjectName(QStringLiteral("progress window"));
  ImportWizard &wizard = *windows.wizard;
  wizard.setObjectName(QStringLiteral("import wizard"));
  wizard.Prepare(card.Path());
  for (ToolDialog *dialog : std::initializer_list<ToolDialog *>{&progress, &wizard}) {
    dialog->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wizard.Scanning(); }));
    QTest::qWait(20);
    EXPECT_TRUE(available.contains(dialog->frameGeometry()))
        << dialog->objectName().toStdString();
    // Centred on the main window's screen.
    EXPECT_LE((dialog->frameGeometry().center() - available.center()).manhattanLength(), 2)
        << dialog->objectName().toStdString();
    ExpectControlsFit(*dialog);
    dialog->hide();
  }
  main.hide();
}

} // namespace
} // namespace lumora::testing

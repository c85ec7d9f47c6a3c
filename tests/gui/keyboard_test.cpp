// The windows for the keyboard and for screen readers, on the screen the test runs with (ctest
// runs these with the fit tests on each test screen, from 1024x600 on): Tab and Shift+Tab go
// round every control that takes the focus, each caption with an Alt+letter has a letter of its
// own in its window, every control that takes the focus has a name a screen reader reads, the
// links say they are links, and the shared message boxes answer Enter with their safe button.
#include "app/click_label.h"
#include "gui_support.h"
#include "support/temp_folder.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace lumora::testing {
namespace {

std::string Describe(const QWidget *widget) {
  return std::string(widget->metaObject()->className()) + " '" +
         widget->objectName().toStdString() + "'";
}

// The widgets of `window` itself (not of the dialogs it owns).
QList<QWidget *> Controls(const QWidget &window) {
  QList<QWidget *> controls = window.findChildren<QWidget *>();
  controls.removeIf([&window](QWidget *widget) { return widget->window() != &window; });
  return controls;
}

// The controls of `window` that Tab should reach: shown, enabled, Tab stops of their own.
std::set<QWidget *> TabStops(const QWidget &window) {
  std::set<QWidget *> stops;
  for (QWidget *widget : Controls(window)) {
    if (widget->isVisible() && widget->isEnabled() && widget->focusProxy() == nullptr &&
        (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) {
      stops.insert(widget);
    }
  }
  return stops;
}

// Whether the whole of `widget` shows in each scroll area it lies in.
bool InView(const QWidget *widget) {
  for (const QWidget *parent = widget->parentWidget(); parent != nullptr;
       parent = parent->parentWidget()) {
    if (const auto *scroll = qobject_cast<const QScrollArea *>(parent)) {
      const QWidget *viewport = scroll->viewport();
      if (!viewport->rect().contains(QRect(widget->mapTo(viewport, QPoint()), widget->size()))) {
        return false;
      }
    }
  }
  return true;
}

// The controls the key (Tab or Shift+Tab) goes through from `start` until it comes back to it;
// each is in view when it has the focus.
QList<QWidget *> FocusRound(QWidget *start, bool backwards) {
  start->setFocus(Qt::TabFocusReason);
  QList<QWidget *> round;
  QWidget *current = QApplication::focusWidget();
  for (int i = 0; i < 200 && current != nullptr; ++i) {
    round << current;
    EXPECT_TRUE(InView(current)) << Describe(current) << " has the focus out of view";
    if (backwards) {
      QTest::keyClick(current, Qt::Key_Backtab, Qt::ShiftModifier);
    } else {
      QTest::keyClick(current, Qt::Key_Tab);
    }
    current = QApplication::focusWidget();
    if (current == start) {
      return round;
    }
  }
  ADD_FAILURE() << "the focus did not come back to " << Describe(start);
  return round;
}

// Tab goes round every Tab stop of the window once and back to the first; Shift+Tab goes the
// same round the other way.
void ExpectTabGoesRound(const QWidget &window, QWidget *start) {
  const std::set<QWidget *> stops = TabStops(window);
  const QList<QWidget *> round = FocusRound(start, false);
  const std::set<QWidget *> reached(round.begin(), round.end());
  for (QWidget *stop : stops) {
    EXPECT_TRUE(reached.count(stop)) << "Tab never reaches " << Describe(stop);
  }
  for (QWidget *widget : reached) {
    EXPECT_TRUE(stops.count(widget)) << "Tab stops on " << Describe(widget);
  }
  EXPECT_EQ(reached.size(), static_cast<std::size_t>(round.size())) << "a control twice";
  QList<QWidget *> back = FocusRound(start, true);
  ASSERT_FALSE(back.isEmpty());
  std::reverse(back.begin() + 1, back.end());
  EXPECT_EQ(back, round) << "Shift+Tab does not go the same round back";
}

// Each caption's Alt+letter, with the captions that carry it: buttons, check boxes, radio
// buttons, tabs, group boxes and the labels of a field. Every button with a letter or digit in
// its caption has an Alt+letter.
std::map<QString, QStringList> Mnemonics(const QWidget &window) {
  std::map<QString, QStringList> letters;
  const auto add = [&letters](const QString &caption) {
    const QKeySequence mnemonic = QKeySequence::mnemonic(caption);
    if (!mnemonic.isEmpty()) {
      letters[mnemonic.toString()] << caption;
    }
    return !mnemonic.isEmpty();
  };
  for (QWidget *widget : Controls(window)) {
    if (widget->objectName().startsWith(QLatin1String("qt_"))) {
      continue;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
      const bool hasLetters = button->text().contains(QRegularExpression(QStringLiteral("\\w")));
      EXPECT_TRUE(add(button->text()) || !hasLetters)
          << Describe(button) << " \"" << button->text().toStdString() << "\" has no Alt+letter";
    } else if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
      for (int i = 0; i < tabs->count(); ++i) {
        EXPECT_TRUE(add(tabs->tabText(i))) << "tab \"" << tabs->tabText(i).toStdString() << "\"";
      }
    } else if (auto *label = qobject_cast<QLabel *>(widget); label && label->buddy()) {
      add(label->text());
    } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
      add(group->title());
    }
  }
  return letters;
}

void ExpectMnemonicsOfTheirOwn(const QWidget &window) {
  const std::map<QString, QStringList> letters = Mnemonics(window);
  EXPECT_GE(letters.size(), 5u);
  for (const auto &[letter, captions] : letters) {
    EXPECT_EQ(captions.size(), 1) << letter.toStdString() << " is the Alt+letter of "
                                  << captions.join(QStringLiteral(", ")).toStdString();
  }
}

// Every control that takes the focus has a name for a screen reader; the links are links.
void ExpectAccessibleNames(const QWidget &window, int links) {
  int linksFound = 0;
  for (QWidget *widget : TabStops(window)) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(face, nullptr) << Describe(widget);
    EXPECT_FALSE(face->text(QAccessible::Name).trimmed().isEmpty()) << Describe(widget);
    if (qobject_cast<ClickLabel *>(widget) != nullptr) {
      EXPECT_EQ(face->role(), QAccessible::Link) << Describe(widget);
      ++linksFound;
    }
  }
  EXPECT_EQ(linksFound, links);
}

// The main window as the user finds it, with the controls that depend on a check box usable.
class MainWindowKeys : public ::testing::Test {
protected:
  void SetUp() override {
    w.showMaximized();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    Child<QCheckBox>(w, "pdfBox")->click();
    Child<QCheckBox>(w, "renameBox")->click();
  }
  void TearDown() override { w.hide(); }
  // Each pair of pages in front, in turn.
  template <typename Check> void OnEveryPage(Check check) {
    for (int options = 0; options < 2; ++options) {
      for (int actions = 0; actions < 2; ++actions) {
        SCOPED_TRACE("option page " + std::to_string(options) + ", action page " +
                     std::to_string(actions));
        Child<QTabWidget>(w, "optionPages")->setCurrentIndex(options);
        Child<QTabWidget>(w, "actionPages")->setCurrentIndex(actions);
        QTest::qWait(100); // the pages laid out for what they show
        check();
      }
    }
  }
  Windows windows;
  MainWindow &w = *windows.main;
};

TEST_F(MainWindowKeys, TabAndShiftTabGoRoundEveryControlOnEveryPage) {
  OnEveryPage([&] { ExpectTabGoesRound(w, Child<QWidget>(w, "supportText")); });
}

TEST_F(MainWindowKeys, EveryControlHasANameAndTheLinksAreLinks) {
  OnEveryPage([&] { ExpectAccessibleNames(w, 3); });
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Child<QWidget>(w, "firstHelpLink"))
                ->text(QAccessible::Name),
            "Video Instructions for Lumora - First Part");
}

TEST_F(MainWindowKeys, AltLettersAreTheirOwnAndReachTheirControls) {
  ExpectMnemonicsOfTheirOwn(w);
  // Alt+Z checks "Create ZIP" and goes there; Alt+E goes to the field its label names.
  Child<QTabWidget>(w, "optionPages")->setCurrentIndex(0);
  auto *zip = Child<QCheckBox>(w, "zipBox");
  QTest::keyClick(&w, Qt::Key_Z, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return zip->isChecked(); })); // after the button's flash
  EXPECT_EQ(w.focusWidget(), zip);
  QTest::keyClick(&w, Qt::Key_E, Qt::AltModifier);
  EXPECT_EQ(w.focusWidget(), Child<QWidget>(w, "baseNameField"));
}

using WizardKeys = WizardTest;

TEST_F(WizardKeys, TabGoesRoundTheNamedControlsWithTheirOwnAltLetters) {
  TempFolder source;
  OpenAndScan(source.Path());
  ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard()));
  ExpectTabGoesRound(wizard(), Control<QWidget>("moveButton"));
  ExpectMnemonicsOfTheirOwn(wizard());
  ExpectAccessibleNames(wizard(), 0);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Control<QWidget>("browseButton"))
                ->text(QAccessible::Name),
            QStringLiteral("Choose destination folder\u2026"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Control<QWidget>("destinationEdit"))
                ->text(QAccessible::Name),
            "Destination folder");
  // Alt+C chooses "Copy files"; Alt+D goes to the destination.
  QTest::keyClick(&wizard(), Qt::Key_C, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Control<QRadioButton>("copyButton")->isChecked(); }));
  QTest::keyClick(&wizard(), Qt::Key_D, Qt::AltModifier);
  EXPECT_EQ(wizard().focusWidget(), Control<QWidget>("destinationEdit"))
      << wizard().focusWidget()->objectName().toStdString();
}

// Calls `open`, which shows a modal window of type Box and waits for it, and `act` on that window
// once it is shown.
template <typename Box> void OnModal(std::function<void()> open, std::function<void(Box &)> act) {
  const auto shown = [] { return qobject_cast<Box *>(QApplication::activeModalWidget()); };
  bool acted = false;
  OnceWhen whenShown([&] { return shown() != nullptr && shown()->isVisible(); },
                     [&] {
                       acted = true;
                       act(*shown());
                     });
  open();
  EXPECT_TRUE(acted);
}

// The real message boxes and folder dialog of the windows: named controls, and Enter on the
// overwrite question answers "No".
TEST(SharedDialogs, TheQuestionAnswersEnterWithNoAndEveryControlIsNamed) {
  Windows windows;
  windows.main->show();
  const UserPrompts prompts = StandardPrompts();
  std::string defaultButton;
  const auto pressEnter = [&](QMessageBox &box) {
    ExpectAccessibleNames(box, 0);
    defaultButton = Shown(box.defaultButton()->text()).toStdString();
    QTest::keyClick(&box, Qt::Key_Return);
  };
  bool answer = true;
  OnModal<QMessageBox>(
      [&] { answer = prompts.askYesNo(windows.main.get(), QStringLiteral("Overwrite?")); },
      pressEnter);
  EXPECT_FALSE(answer);
  EXPECT_EQ(defaultButton, "No");
  OnModal<QMessageBox>(
      [&] { prompts.showError(windows.main.get(), QStringLiteral("Something went wrong.")); },
      pressEnter);
  EXPECT_EQ(defaultButton, "OK");
  // The folder dialog (Qt's own where the desktop offers none).
  QString chosen = QStringLiteral("not asked");
  OnModal<QFileDialog>([&] { chosen = prompts.chooseFolder(windows.main.get()); },
                       [](QFileDialog &dialog) {
                         ExpectAccessibleNames(dialog, 0);
                         dialog.reject();
                       });
  EXPECT_TRUE(chosen.isEmpty());
  windows.main->hide();
}

} // namespace
} // namespace lumora::testing

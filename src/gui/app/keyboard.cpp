// Tab stops of button groups and tab widgets, and scrolling to the focus.
#include "app/keyboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QTabWidget>

namespace lumora {

namespace {

void MoveTabStop(const QList<QAbstractButton *> &group) {
  for (QAbstractButton *button : group) {
    const Qt::FocusPolicy policy = button->focusPolicy();
    button->setFocusPolicy(button->isChecked() ? Qt::FocusPolicy(policy | Qt::TabFocus)
                                               : Qt::FocusPolicy(policy & ~Qt::TabFocus));
  }
}

} // namespace

void TabToCheckedButton(const QList<QAbstractButton *> &group) {
  for (QAbstractButton *button : group) {
    QObject::connect(button, &QAbstractButton::toggled, button, [group](bool checked) {
      if (checked) {
        MoveTabStop(group);
      }
    });
  }
  MoveTabStop(group);
}

void TabBarIsTheTabStop(QTabWidget *pages) {
  pages->setFocusProxy(nullptr);
  pages->setFocusPolicy(Qt::NoFocus);
}

void KeepFocusInView(QWidget *window) {
  QObject::connect(qApp, &QApplication::focusChanged, window, [window](QWidget *, QWidget *now) {
    if (now == nullptr || now->window() != window) {
      return;
    }
    // The innermost scroll area first, so that an outer one scrolls to where the control ends up.
    for (QWidget *parent = now->parentWidget(); parent != nullptr && parent != window;
         parent = parent->parentWidget()) {
      auto *scroll = qobject_cast<QScrollArea *>(parent);
      if (scroll != nullptr && scroll->widget() != nullptr && scroll->widget()->isAncestorOf(now)) {
        scroll->ensureWidgetVisible(now, 8, 8);
      }
    }
  });
}

} // namespace lumora

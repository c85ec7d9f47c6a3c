// Tab stops of button groups.
#include "app/keyboard.h"

#include <QAbstractButton>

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

} // namespace lumora

// Keyboard reach of the windows' controls.
#pragma once

#include <QList>

class QAbstractButton;

namespace lumora {

// Keeps Tab on the checked button of an exclusive group (radio buttons): only the checked one is
// a Tab stop, from the start and after every change of the choice, so that Tab and Shift+Tab
// land on the choice that holds and the arrow keys move between the others. (Qt moves the stop
// only when a button of the group gets the focus, so that Shift+Tab could reach a button that is
// not checked.)
void TabToCheckedButton(const QList<QAbstractButton *> &group);

} // namespace lumora

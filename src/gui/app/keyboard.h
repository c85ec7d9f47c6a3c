// Keyboard reach of the windows' controls.
#pragma once

#include <QList>

class QAbstractButton;
class QTabWidget;
class QWidget;

namespace lumora {

// Keeps Tab on the checked button of an exclusive group (radio buttons): only the checked one is
// a Tab stop, from the start and after every change of the choice, so that Tab and Shift+Tab
// land on the choice that holds and the arrow keys move between the others. (Qt moves the stop
// only when a button of the group gets the focus, so that Shift+Tab could reach a button that is
// not checked.)
void TabToCheckedButton(const QList<QAbstractButton *> &group);

// Leaves the tab bar of `pages` alone as its Tab stop. A tab widget stands in the focus chain apart
// from its tab bar, which it passes the focus to: with the tab bar the only stop, a setTabOrder of
// the tab bar (the main window's action pages move between its columns) leaves no second way to it
// that would lead Tab back.
void TabBarIsTheTabStop(QTabWidget *pages);

// Scrolls every scroll area of `window` that holds the control getting the focus so that it is in
// view, whichever way the focus came (Qt scrolls only for Tab from a control inside the same
// scroll area, not for Tab into it from outside or for Alt+letter).
void KeepFocusInView(QWidget *window);

} // namespace lumora

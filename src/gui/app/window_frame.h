// Where the window system draws around a window's client area.
#pragma once

#include <QMargins>

class QWidget;

namespace lumora {

// The margins between a made (winId) window's client area and its rectangle as the window system
// keeps it on the screen: on Windows the title bar and the borders, those that the system leaves
// invisible included, since it keeps the whole rectangle on the screen; elsewhere the frame Qt
// knows. Null where the system cannot tell yet.
QMargins SystemFrameMargins(QWidget &window);

} // namespace lumora

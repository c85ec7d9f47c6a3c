// The window system's frame around a window.
#include "app/window_frame.h"

#include <QWidget>
#include <QWindow>

#include <cmath>

#ifdef _WIN32
#include <windows.h>
#endif

namespace lumora {

// Measures how far the window's outer rectangle reaches past its client area on each side, from
// the system's own rectangles on Windows and from Qt's frame margins elsewhere.
QMargins SystemFrameMargins(QWidget &window) {
#ifdef _WIN32
  const auto handle = reinterpret_cast<HWND>(window.winId());
  RECT outer{};
  RECT client{};
  POINT origin{0, 0};
  if (!GetWindowRect(handle, &outer) || !GetClientRect(handle, &client) ||
      !ClientToScreen(handle, &origin)) {
    return {};
  }
  // The system counts in device pixels.
  const qreal ratio = window.devicePixelRatioF();
  const auto logical = [ratio](long pixels) {
    return static_cast<int>(std::lround(pixels / ratio));
  };
  // GetClientRect counts from the client's own corner, so origin moves its right and bottom edges
  // to screen coordinates. At a ratio of 1.5, a 45 pixel title bar gives a top margin of 30.
  return QMargins(logical(origin.x - outer.left), logical(origin.y - outer.top),
                  logical(outer.right - (origin.x + client.right)),
                  logical(outer.bottom - (origin.y + client.bottom)));
#else
  window.winId();
  return window.windowHandle() != nullptr ? window.windowHandle()->frameMargins() : QMargins();
#endif
}

} // namespace lumora

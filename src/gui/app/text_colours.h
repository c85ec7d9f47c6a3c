// Text colours that stay readable on the desktop's palette, light, dark or high-contrast alike.
#pragma once

#include <QColor>

namespace lumora {

// The contrast of two colours as the web's accessibility guidelines measure it: from 1 (none)
// to 21 (black on white).
double ContrastRatio(const QColor &a, const QColor &b);

// `preferred`, made darker or lighter in its own hue (whichever way needs the smaller change)
// until it has at least `minimum` contrast against `background`.
QColor ReadableColour(const QColor &preferred, const QColor &background, double minimum = 4.5);

} // namespace lumora

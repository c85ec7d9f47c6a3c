// Text colours that stay readable on the desktop's palette: the contrast of two colours as WCAG 2
// measures it, and a wished-for colour made darker or lighter until it reads well on a background.
#pragma once

#include <QColor>

namespace lumora {

// The WCAG 2 contrast ratio of two colours from their relative luminance: 1 (the same) to 21
// (black on white). The order does not matter; transparency is not taken into account.
double ContrastRatio(const QColor &a, const QColor &b);

// The preferred colour when it has at least `minimum` contrast against the background; otherwise
// the preferred colour made darker or lighter (its HSL lightness moved, hue and saturation kept,
// so that a red stays a clear red), whichever way reaches the minimum with the smaller change,
// just as far as needed. Where neither reaches it (a minimum above what black or white give),
// the one of black and white with the higher contrast. The alpha is kept.
QColor ReadableColour(const QColor &preferred, const QColor &background, double minimum = 4.5);

} // namespace lumora

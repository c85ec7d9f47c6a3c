// Contrast and readable text colours (see the header).
#include "app/text_colours.h"

#include <cmath>

namespace lumora {

namespace {

double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor &c) {
  return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

// The colour with its lightness moved step by step towards black (or white) until it reads.
QColor Towards(const QColor &preferred, const QColor &background, double minimum, bool darker) {
  QColor c = preferred.toHsl();
  const float hue = c.hslHueF();
  const float saturation = c.hslSaturationF();
  for (float lightness = c.lightnessF(); lightness >= 0.0f && lightness <= 1.0f;
       lightness += darker ? -0.01f : 0.01f) {
    c.setHslF(hue, saturation, lightness);
    if (ContrastRatio(c, background) >= minimum) {
      return c.toRgb();
    }
  }
  return darker ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace

double ContrastRatio(const QColor &a, const QColor &b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableColour(const QColor &preferred, const QColor &background, double minimum) {
  if (ContrastRatio(preferred, background) >= minimum) {
    return preferred;
  }
  const QColor darker = Towards(preferred, background, minimum, true);
  const QColor lighter = Towards(preferred, background, minimum, false);
  const bool darkerReads = ContrastRatio(darker, background) >= minimum;
  const bool lighterReads = ContrastRatio(lighter, background) >= minimum;
  if (darkerReads != lighterReads) {
    return darkerReads ? darker : lighter;
  }
  const auto distance = [&preferred](const QColor &c) {
    return std::abs(c.lightnessF() - preferred.lightnessF());
  };
  return distance(darker) <= distance(lighter) ? darker : lighter;
}

} // namespace lumora

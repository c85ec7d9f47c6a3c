// WCAG 2 relative luminance and contrast, and the nearest readable shade of a colour.
#include "app/text_colours.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace lumora {
namespace {

// The linear light of one sRGB channel (0..1).
double LinearChannel(double value) {
  return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double RelativeLuminance(const QColor &colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * LinearChannel(rgb.redF()) + 0.7152 * LinearChannel(rgb.greenF()) +
         0.0722 * LinearChannel(rgb.blueF());
}

// The preferred colour at HSL lightness `lightness`, its hue and saturation kept, in 8-bit
// channels as it is painted.
QColor AtLightness(const QColor &preferred, double lightness) {
  const QColor hsl = preferred.toHsl();
  const QColor shade = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(),
                                        static_cast<float>(std::clamp(lightness, 0.0, 1.0)));
  QColor result(shade.red(), shade.green(), shade.blue());
  result.setAlpha(preferred.alpha());
  return result;
}

// The lightness nearest to the preferred one, on the side of `end` (0: darker, 1: lighter), that
// reaches the minimum, if `end` itself does. Every channel grows with the lightness, so the
// luminance does too, and the lightnesses that reach the minimum on that side form one stretch
// that ends at `end`: a bisection finds its start. The 8-bit colour itself is measured, so that
// rounding cannot take it below the minimum.
std::optional<double> LightnessToReach(const QColor &preferred, double end,
                                       const QColor &background, double minimum) {
  const double from = preferred.toHsl().lightnessF();
  const double backgroundLuminance = RelativeLuminance(background);
  const auto reaches = [&](double lightness) {
    const QColor shade = AtLightness(preferred, lightness);
    const double luminance = RelativeLuminance(shade);
    const bool onSide =
        end > from ? luminance >= backgroundLuminance : luminance <= backgroundLuminance;
    return onSide && ContrastRatio(shade, background) >= minimum;
  };
  if (!reaches(end)) {
    return std::nullopt;
  }
  double near = from;
  double far = end;
  for (int step = 0; step < 24; ++step) {
    const double middle = (near + far) / 2;
    (reaches(middle) ? far : near) = middle;
  }
  return far;
}

} // namespace

double ContrastRatio(const QColor &a, const QColor &b) {
  const double first = RelativeLuminance(a);
  const double second = RelativeLuminance(b);
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor ReadableColour(const QColor &preferred, const QColor &background, double minimum) {
  const QColor wished = preferred.toRgb();
  if (ContrastRatio(wished, background) >= minimum) {
    return wished;
  }
  const double from = wished.toHsl().lightnessF();
  const std::optional<double> darker = LightnessToReach(wished, 0.0, background, minimum);
  const std::optional<double> lighter = LightnessToReach(wished, 1.0, background, minimum);
  if (darker && (!lighter || from - *darker <= *lighter - from)) {
    return AtLightness(wished, *darker);
  }
  if (lighter) {
    return AtLightness(wished, *lighter);
  }
  // Neither black nor white reaches the minimum: the one of them that comes nearer.
  const QColor black(0, 0, 0);
  const QColor white(255, 255, 255);
  QColor best =
      ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
  best.setAlpha(wished.alpha());
  return best;
}

} // namespace lumora

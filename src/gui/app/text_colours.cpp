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

// The preferred colour moved the share `amount` (0..1) of the way to `target`, in 8-bit steps.
QColor Mixed(const QColor &preferred, const QColor &target, double amount) {
  const auto channel = [amount](int from, int to) {
    return static_cast<int>(std::lround(from + (to - from) * amount));
  };
  QColor result(channel(preferred.red(), target.red()), channel(preferred.green(), target.green()),
                channel(preferred.blue(), target.blue()));
  result.setAlpha(preferred.alpha());
  return result;
}

// The smallest share of the way to `target` that reaches the minimum, if the target itself does.
// Along the way the luminance only grows (to white) or only falls (to black), so the shades that
// reach the minimum on that side form one stretch that ends at the target: a bisection finds its
// start. The 8-bit colour itself is measured, so that rounding cannot take it below the minimum.
std::optional<double> ShareToReach(const QColor &preferred, const QColor &target,
                                   const QColor &background, double minimum) {
  const bool lighter = RelativeLuminance(target) >= RelativeLuminance(background);
  const auto reaches = [&](double amount) {
    const QColor shade = Mixed(preferred, target, amount);
    const bool on_side = lighter ? RelativeLuminance(shade) >= RelativeLuminance(background)
                                 : RelativeLuminance(shade) <= RelativeLuminance(background);
    return on_side && ContrastRatio(shade, background) >= minimum;
  };
  if (!reaches(1.0)) {
    return std::nullopt;
  }
  double low = 0.0;
  double high = 1.0;
  for (int step = 0; step < 24; ++step) {
    const double middle = (low + high) / 2;
    (reaches(middle) ? high : low) = middle;
  }
  return high;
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
  const QColor black(0, 0, 0);
  const QColor white(255, 255, 255);
  const std::optional<double> darker = ShareToReach(wished, black, background, minimum);
  const std::optional<double> brighter = ShareToReach(wished, white, background, minimum);
  if (darker && (!brighter || *darker <= *brighter)) {
    return Mixed(wished, black, *darker);
  }
  if (brighter) {
    return Mixed(wished, white, *brighter);
  }
  QColor best =
      ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
  best.setAlpha(wished.alpha());
  return best;
}

} // namespace lumora

// A smooth picture of known content for tests that need real pixels but no particular ones.
#pragma once

#include "common/rgb_image.h"

#include <algorithm>
#include <cstdint>

namespace lumora::testing {

// Red rises from left to right and green from top to bottom, each over the full 0..255 range;
// blue stays at mid level. JPEG coding changes such a picture only slightly.
inline RgbImage GradientImage(int width, int height) {
  RgbImage image;
  image.Resize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t *p = image.Row(y) + x * 3;
      p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
      p[2] = 128;
    }
  }
  return image;
}

} // namespace lumora::testing

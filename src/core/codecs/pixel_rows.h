// Pixel conversions the decoders share on their way to 8-bit RGB rows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumora {

// Composites 8-bit RGBA onto white: out = (c*a + 255*(255-a) + 127) / 255, rounded.
inline void CompositeOntoWhite(const std::uint8_t *rgba, std::uint8_t *rgb, int width) {
  for (int x = 0; x < width; ++x, rgba += 4, rgb += 3) {
    const unsigned alpha = rgba[3];
    const unsigned white = 255u * (255u - alpha) + 127u;
    rgb[0] = static_cast<std::uint8_t>((rgba[0] * alpha + white) / 255u);
    rgb[1] = static_cast<std::uint8_t>((rgba[1] * alpha + white) / 255u);
    rgb[2] = static_cast<std::uint8_t>((rgba[2] * alpha + white) / 255u);
  }
}

// A sample of `bits` bits (up to 16) brought to 8 bits, rounded to nearest.
inline std::uint8_t ToEightBits(unsigned value, int bits) {
  const unsigned maximum = (1u << bits) - 1u;
  return static_cast<std::uint8_t>((value * 255u + maximum / 2u) / maximum);
}

} // namespace lumora

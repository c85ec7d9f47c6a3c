// Colour depth reductions of a decoded picture, in place and without dithering.
#pragma once

#include "common/rgb_image.h"

#include <cstdint>
#include <vector>

namespace lumora {

// 16 bits per pixel: red and blue to 5 bits, green to 6, each channel moved to the nearest
// representable level and widened back to 8 bits by bit replication ((v5 << 3) | (v5 >> 2)).
void ReduceTo565(RgbImage &image);
// The same for one row of `width` pixels: each pixel on its own, so a picture reduced row by row
// is the picture reduced whole.
void ReduceRowTo565(std::uint8_t *row, int width);

// 8 bits per pixel: every pixel is replaced by a colour of a palette of at most `maxColours`
// colours chosen for this picture (median cut by variance over a 6-6-6 bit histogram; each colour
// mapped to its nearest palette colour). A picture that already has no more than `maxColours`
// distinct colours is left exactly as it is. Returns the palette used (the picture's own colours in
// the second case), as 0xRRGGBB values.
std::vector<std::uint32_t> ReduceToPalette(RgbImage &image, int maxColours = 256);

} // namespace lumora

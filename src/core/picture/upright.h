// Turning a stored picture upright as its camera orientation asks: the eight orientations of the
// Exif tag, the mirrored ones included.
#pragma once

#include "codecs/exif_orientation.h"
#include "common/rgb_image.h"

#include <cstdint>

namespace lumora {

struct UprightSize {
  int width = 0;
  int height = 0;
};

// The size of a width x height stored picture once upright.
inline UprightSize UprightSizeOf(int width, int height, Orientation orientation) {
  return SwapsSides(orientation) ? UprightSize{height, width} : UprightSize{width, height};
}

// Rows first .. first + count - 1 of the upright picture, gathered from the whole stored picture
// into `out` (rows of the upright width, no padding). Where rows become columns the stored
// picture is read in square tiles, so that a band of rows costs one pass over it and the rows
// written to stay in the cache while a tile is done.
void UprightRows(const RgbImage &stored, Orientation orientation, int first, int count,
                 std::uint8_t *out);

// Turns the picture upright in place (its other members stay): every turn of a picture, the
// camera's orientations as well as the picture book's quarter turn (TurnAnticlockwise). The
// turned pixels are made in `spare`, which then holds the picture's old buffer for the next
// turn of about the same size.
void TurnUpright(RgbImage &picture, Orientation orientation, RgbImage &spare);

} // namespace lumora

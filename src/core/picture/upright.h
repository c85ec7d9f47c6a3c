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
// into `out` (rows of the upright width, no padding). The stored picture is read a row at a time,
// so that a band of rows costs one pass over it even where rows become columns.
void UprightRows(const RgbImage &stored, Orientation orientation, int first, int count,
                 std::uint8_t *out);

// Turns the picture upright in place (its other members stay).
void TurnUpright(RgbImage &picture, Orientation orientation);

} // namespace lumora

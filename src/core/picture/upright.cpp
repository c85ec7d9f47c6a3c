// The eight orientations as a gather from the stored picture (see the header).
#include "picture/upright.h"

#include "common/errors.h"

#include <algorithm>
#include <cstring>

namespace lumora {

namespace {

void CopyPixel(const std::uint8_t *from, std::uint8_t *to) {
  to[0] = from[0];
  to[1] = from[1];
  to[2] = from[2];
}

} // namespace

void UprightRows(const RgbImage &stored, Orientation orientation, int first, int count,
                 std::uint8_t *out) {
  const int w = stored.width;
  const int h = stored.height;
  const UprightSize upright = UprightSizeOf(w, h, orientation);
  if (first < 0 || count < 0 || count > upright.height - first) {
    throw LumoraError("Rows outside the upright picture");
  }
  const std::size_t outStride = static_cast<std::size_t>(upright.width) * 3;
  if (!SwapsSides(orientation)) {
    const bool flipRows =
        orientation == Orientation::TurnHalf || orientation == Orientation::MirrorTopBottom;
    const bool flipColumns =
        orientation == Orientation::TurnHalf || orientation == Orientation::MirrorLeftRight;
    for (int i = 0; i < count; ++i) {
      const int y = first + i;
      const std::uint8_t *from = stored.Row(flipRows ? h - 1 - y : y);
      std::uint8_t *to = out + outStride * static_cast<std::size_t>(i);
      if (!flipColumns) {
        std::memcpy(to, from, outStride);
        continue;
      }
      for (int x = 0; x < w; ++x) {
        CopyPixel(from + static_cast<std::size_t>(w - 1 - x) * 3,
                  to + static_cast<std::size_t>(x) * 3);
      }
    }
    return;
  }
  // Sides exchanged: upright row y is a stored column, upright column x a stored row. The
  // stored picture's first row ends up as the rightmost column (TurnClockwise, Transverse) or the
  // leftmost; its first column as the bottom row (Transverse, TurnAnticlockwise) or the top row.
  const bool firstRowOnRight =
      orientation == Orientation::TurnClockwise || orientation == Orientation::Transverse;
  const bool firstColumnAtBottom =
      orientation == Orientation::Transverse || orientation == Orientation::TurnAnticlockwise;
  // Local copies: the bytes written could otherwise alias the picture's own fields, which would
  // then be read again for every pixel.
  const std::uint8_t *pixels = stored.pixels.data();
  const std::size_t width = static_cast<std::size_t>(w);
  constexpr int kTile = 32;
  for (int sy0 = 0; sy0 < h; sy0 += kTile) {
    const int sy1 = std::min(h, sy0 + kTile);
    for (int i0 = 0; i0 < count; i0 += kTile) {
      const int i1 = std::min(count, i0 + kTile);
      for (int i = i0; i < i1; ++i) {
        const int y = first + i;
        const std::size_t sx = static_cast<std::size_t>(firstColumnAtBottom ? w - 1 - y : y);
        std::uint8_t *to = out + outStride * static_cast<std::size_t>(i);
        // Along the upright row: the pixels written one after the other, taken down a column.
        std::size_t from = (static_cast<std::size_t>(sy0) * width + sx) * 3;
        std::ptrdiff_t at = static_cast<std::ptrdiff_t>(firstRowOnRight ? h - 1 - sy0 : sy0) * 3;
        const std::ptrdiff_t step = firstRowOnRight ? -3 : 3;
        for (int sy = sy0; sy < sy1; ++sy, from += width * 3, at += step) {
          CopyPixel(pixels + from, to + at);
        }
      }
    }
  }
}

void TurnUpright(RgbImage &picture, Orientation orientation, RgbImage &spare) {
  if (orientation == Orientation::AsStored) {
    return;
  }
  if (&spare == &picture) {
    throw LumoraError("Cannot turn a picture into itself");
  }
  const UprightSize size = UprightSizeOf(picture.width, picture.height, orientation);
  spare.Resize(size.width, size.height);
  if (size.width > 0 && size.height > 0) {
    UprightRows(picture, orientation, 0, size.height, spare.pixels.data());
  }
  picture.width = spare.width;
  picture.height = spare.height;
  picture.pixels.swap(spare.pixels);
}

} // namespace lumora

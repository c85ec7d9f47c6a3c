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
  constexpr int kTile = 32;
  for (int sy0 = 0; sy0 < h; sy0 += kTile) {
    const int sy1 = std::min(h, sy0 + kTile);
    for (int i0 = 0; i0 < count; i0 += kTile) {
      const int i1 = std::min(count, i0 + kTile);
      for (int sy = sy0; sy < sy1; ++sy) {
        const std::uint8_t *from = stored.Row(sy);
        std::uint8_t *to = out + static_cast<std::size_t>(firstRowOnRight ? h - 1 - sy : sy) * 3;
        for (int i = i0; i < i1; ++i) {
          const int y = first + i;
          const int sx = firstColumnAtBottom ? w - 1 - y : y;
          CopyPixel(from + static_cast<std::size_t>(sx) * 3,
                    to + outStride * static_cast<std::size_t>(i));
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

// The camera orientation of a JPEG: the Orientation tag in IFD0 of its Exif APP1 segment, read
// with every offset and count checked against the segment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumora {

// How the stored picture is to be turned or mirrored to stand upright, by the tag's own values.
enum class Orientation {
  AsStored = 1,
  MirrorLeftRight = 2,   // left and right exchanged
  TurnHalf = 3,          // a half turn
  MirrorTopBottom = 4,   // top and bottom exchanged
  Transpose = 5,         // mirrored across the diagonal from the top-left corner
  TurnClockwise = 6,     // a quarter turn clockwise
  Transverse = 7,        // mirrored across the diagonal from the top-right corner
  TurnAnticlockwise = 8, // a quarter turn anticlockwise
};

// Whether the upright picture's width is the stored picture's height.
inline bool SwapsSides(Orientation orientation) {
  return static_cast<int>(orientation) >= static_cast<int>(Orientation::Transpose);
}

// Whether an APP1 segment's content (after its length) is Exif data: it begins "Exif\0\0".
bool IsExifSegment(const std::uint8_t *segment, std::size_t size);

// The orientation an APP1 segment states: `segment` is the segment's content after its length
// ("Exif\0\0", then the TIFF header and its IFDs). Anything but a well-formed Orientation entry
// in IFD0 (another APP1 such as XMP, a cut-off or damaged segment, an offset or a count that
// leads outside the segment, a value of another type or count, a value outside 1 to 8) gives
// AsStored. Only IFD0 is read: no offset chain is followed, so no loop can be built.
Orientation OrientationFromExif(const std::uint8_t *segment, std::size_t size);

} // namespace lumora

// Reading the Orientation tag of an Exif APP1 segment (see the header).
#include "codecs/exif_orientation.h"

#include "codecs/tiff_fields.h"

#include <cstring>
#include <optional>

namespace lumora {

namespace {

// An array of six single bytes, not a string literal, so sizeof is exactly 6 and doubles as the
// offset of the TIFF header behind it.
constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t kOrientationTag = 0x0112;

} // namespace

bool IsExifSegment(const std::uint8_t *segment, std::size_t size) {
  return segment != nullptr && size >= sizeof kExifHeader &&
         std::memcmp(segment, kExifHeader, sizeof kExifHeader) == 0;
}

Orientation OrientationFromExif(const std::uint8_t *segment, std::size_t size) {
  // Must come first: it turns away null and short segments, so the subtraction below cannot wrap
  // round.
  if (!IsExifSegment(segment, size)) {
    return Orientation::AsStored;
  }
  const std::optional<TiffFields> fields =
      TiffFields::Open(segment + sizeof kExifHeader, size - sizeof kExifHeader);
  Orientation orientation = Orientation::AsStored;
  if (fields) {
    fields->ForEachEntry(fields->FirstDirectory(), [&](const TiffFields::Entry &entry) {
      if (entry.tag != kOrientationTag) {
        return true;
      }
      const std::optional<std::uint16_t> value = fields->Short(entry);
      // The range is checked before the cast because SwapsSides compares numbers: a 9 would count
      // as a swapped picture. A bad value leaves AsStored.
      if (value && *value >= 1 && *value <= 8) {
        orientation = static_cast<Orientation>(*value);
      }
      return false; // the first Orientation entry decides, well-formed or not
    });
  }
  return orientation;
}

} // namespace lumora

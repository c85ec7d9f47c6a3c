// Reading the Orientation tag of an Exif APP1 segment (see the header).
#include "codecs/exif_orientation.h"

#include <cstring>

namespace lumora {

namespace {

constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t kTiffMagic = 42;
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;
constexpr std::size_t kEntrySize = 12;

// The TIFF data of the segment in its byte order; every read is checked against its size.
class TiffData {
public:
  TiffData(const std::uint8_t *data, std::size_t size, bool littleEndian)
      : data_(data), size_(size), little_(littleEndian) {}

  bool Holds(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  std::uint16_t U16(std::size_t at) const {
    const unsigned a = data_[at];
    const unsigned b = data_[at + 1];
    return static_cast<std::uint16_t>(little_ ? (a | (b << 8)) : ((a << 8) | b));
  }
  std::uint32_t U32(std::size_t at) const {
    const std::uint32_t a = U16(at);
    const std::uint32_t b = U16(at + 2);
    return little_ ? (a | (b << 16)) : ((a << 16) | b);
  }

private:
  const std::uint8_t *data_;
  std::size_t size_;
  bool little_;
};

} // namespace

bool IsExifSegment(const std::uint8_t *segment, std::size_t size) {
  return segment != nullptr && size >= sizeof kExifHeader &&
         std::memcmp(segment, kExifHeader, sizeof kExifHeader) == 0;
}

Orientation OrientationFromExif(const std::uint8_t *segment, std::size_t size) {
  if (!IsExifSegment(segment, size)) {
    return Orientation::AsStored;
  }
  const std::uint8_t *tiff = segment + sizeof kExifHeader;
  const std::size_t tiffSize = size - sizeof kExifHeader;
  if (tiffSize < 8) {
    return Orientation::AsStored;
  }
  bool little = false;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    little = true;
  } else if (!(tiff[0] == 'M' && tiff[1] == 'M')) {
    return Orientation::AsStored;
  }
  const TiffData data(tiff, tiffSize, little);
  if (data.U16(2) != kTiffMagic) {
    return Orientation::AsStored;
  }
  // IFD0: a count, then that many entries, all inside the segment. An IFD that claims more
  // entries than the segment holds is damaged as a whole.
  const std::uint32_t ifd = data.U32(4);
  if (!data.Holds(ifd, 2)) {
    return Orientation::AsStored;
  }
  const std::uint16_t count = data.U16(ifd);
  if (!data.Holds(std::uint64_t{ifd} + 2, std::uint64_t{count} * kEntrySize)) {
    return Orientation::AsStored;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + i * kEntrySize;
    if (data.U16(entry) != kOrientationTag) {
      continue;
    }
    // One SHORT, which then lies in the first two bytes of the entry's value field.
    if (data.U16(entry + 2) != kShortType || data.U32(entry + 4) != 1) {
      return Orientation::AsStored;
    }
    const std::uint16_t value = data.U16(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<Orientation>(value) : Orientation::AsStored;
  }
  return Orientation::AsStored;
}

} // namespace lumora

// Finding the Exif data of a picture file (see the header).
#include "codecs/exif_in_file.h"

#include "codecs/exif_orientation.h"
#include "codecs/iso_media_items.h"
#include "codecs/jpeg_header.h"
#include "common/errors.h"
#include "common/file_system.h"

#include <cstring>
#include <vector>

namespace lumora {

namespace {

// A JPEG keeps its Exif APP1 before the picture data, within its first marker segments (each at
// most 64 KiB); PNG and WebP keep theirs in a chunk that is usually among the first, and a TIFF's
// first directory may lie anywhere, mostly near the start.
constexpr std::size_t kFirstReadSize = std::size_t{64} << 10;
constexpr std::size_t kHeadSize = std::size_t{256} << 10;
constexpr std::size_t kTiffHeadSize = std::size_t{16} << 20;
// A HEIC or AVIF file's Exif item is read where it lies; a camera's is a few KiB, and even one
// with a preview picture in it stays far below this.
constexpr std::uint64_t kMostExifItem = std::uint64_t{4} << 20;

std::uint32_t BigEndian32(const unsigned char *p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}
std::uint32_t LittleEndian32(const unsigned char *p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

// The marker segments from SOI up to the start of the scan; the first Exif APP1 decides. Headers
// cut short (by the end of the head read) give no facts.
ExifFacts FromJpeg(const unsigned char *data, std::size_t size) {
  ExifFacts facts;
  try {
    WalkJpegSegments(data, size,
                     [&](unsigned char marker, const unsigned char *content, std::size_t length) {
                       if (marker != 0xE1 || !IsExifSegment(content, length)) {
                         return true;
                       }
                       facts = ExifFactsFromSegment(content, length);
                       return false;
                     });
  } catch (const LumoraError &) {
    // Damaged or cut short before the Exif segment: whatever was found stays.
  }
  return facts;
}

// The chunks up to the picture data; eXIf holds the TIFF data itself.
ExifFacts FromPng(const unsigned char *data, std::size_t size) {
  std::size_t at = 8;
  while (at + 8 <= size) {
    const std::uint32_t length = BigEndian32(data + at);
    const unsigned char *type = data + at + 4;
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0 ||
        length > size - at - 8) {
      break;
    }
    if (std::memcmp(type, "eXIf", 4) == 0) {
      return ExifFactsFromTiff(data + at + 8, length);
    }
    at += 12 + std::size_t{length}; // length, type, data, CRC
  }
  return {};
}

// The RIFF chunks; some writers begin the EXIF chunk with "Exif\0\0" as in a JPEG.
ExifFacts FromWebp(const unsigned char *data, std::size_t size) {
  std::size_t at = 12;
  while (at + 8 <= size) {
    const std::uint32_t length = LittleEndian32(data + at + 4);
    if (length > size - at - 8) {
      break;
    }
    const unsigned char *content = data + at + 8;
    if (std::memcmp(data + at, "EXIF", 4) == 0) {
      return IsExifSegment(content, length) ? ExifFactsFromSegment(content, length)
                                            : ExifFactsFromTiff(content, length);
    }
    at += 8 + std::size_t{length} + (length & 1); // chunks are padded to even sizes
  }
  return {};
}

// An Exif item of a HEIC or AVIF file: the distance to the TIFF header, then the TIFF data (some
// writers put "Exif\0\0" before it, as in a JPEG, and count it in or not).
ExifFacts FromExifItem(const unsigned char *data, std::size_t size) {
  if (size < 4) {
    return {};
  }
  const std::uint32_t skip = BigEndian32(data);
  if (skip > size - 4) {
    return {};
  }
  const unsigned char *tiff = data + 4 + skip;
  const std::size_t left = size - 4 - skip;
  return IsExifSegment(tiff, left) ? ExifFactsFromSegment(tiff, left)
                                   : ExifFactsFromTiff(tiff, left);
}

// The Exif item of a HEIC or AVIF file whose head gave no facts.
std::optional<ItemRange> ItemToRead(const ExifFacts &facts, const std::vector<unsigned char> &head,
                                    std::size_t got) {
  if (!facts.Empty()) {
    return std::nullopt;
  }
  return FindExifItem(head.data(), got);
}

bool Starts(const unsigned char *data, std::size_t size, const char *magic, std::size_t length) {
  return size >= length && std::memcmp(data, magic, length) == 0;
}

} // namespace

ExifFacts ExifFactsFromFileHead(const unsigned char *data, std::size_t size) {
  if (Starts(data, size, "\xFF\xD8", 2)) {
    return FromJpeg(data, size);
  }
  if (Starts(data, size, "\x89PNG\r\n\x1A\n", 8)) {
    return FromPng(data, size);
  }
  if (size >= 12 && Starts(data, size, "RIFF", 4) && std::memcmp(data + 8, "WEBP", 4) == 0) {
    return FromWebp(data, size);
  }
  if (IsIsoMediaFile(data, size)) {
    const std::optional<ItemRange> item = FindExifItem(data, size);
    if (!item || item->offset > size || item->length > size - item->offset) {
      return {}; // none, or past these bytes
    }
    return FromExifItem(data + item->offset, static_cast<std::size_t>(item->length));
  }
  return ExifFactsFromTiff(data, size); // a TIFF file, or no facts
}

ExifFacts ReadExifFacts(const std::string &path) {
  UniqueFile file = OpenForReading(path);
  if (!file.Valid()) {
    return {};
  }
  // Most files hold their Exif data in the first 64 KiB; the rest of the head is read only when
  // that did not find it, a TIFF's only for a TIFF.
  std::vector<unsigned char> head(kFirstReadSize);
  std::optional<std::size_t> got = file.ReadFully(head.data(), head.size());
  if (!got) {
    return {};
  }
  ExifFacts facts = ExifFactsFromFileHead(head.data(), *got);
  // A HEIC or AVIF file's meta box at the start says where its Exif item lies, mostly past the
  // head: that item is read, not more of the head.
  std::optional<ItemRange> item = ItemToRead(facts, head, *got);
  for (const std::size_t size : {kHeadSize, kTiffHeadSize}) {
    const bool tiff =
        Starts(head.data(), *got, "II*\0", 4) || Starts(head.data(), *got, "MM\0*", 4);
    if (!facts.Empty() || item || *got < head.size() || (size == kTiffHeadSize && !tiff)) {
      break;
    }
    const std::size_t before = head.size();
    head.resize(size);
    got = *got + file.ReadFully(head.data() + before, size - before).value_or(0);
    facts = ExifFactsFromFileHead(head.data(), *got);
    item = ItemToRead(facts, head, *got);
  }
  if (facts.Empty() && item && item->length <= kMostExifItem) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(item->length));
    if (file.ReadAt(item->offset, bytes.data(), bytes.size()) == bytes.size()) {
      facts = FromExifItem(bytes.data(), bytes.size());
    }
  }
  return facts;
}

} // namespace lumora

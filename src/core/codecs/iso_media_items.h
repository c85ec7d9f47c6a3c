// Where an item of an ISO base media file (HEIC, HEIF, AVIF) lies: the file's 'meta' box names
// each item's type ('iinf') and the bytes that hold it ('iloc'), mostly in 'mdat' further on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace lumora {

// An item's bytes in the file.
struct ItemRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// Whether the file's first bytes are those of an ISO base media file (a 'ftyp' box first).
bool IsIsoMediaFile(const unsigned char *data, std::size_t size);

// The first item of type "Exif" listed in the 'meta' box among the file's first bytes, when it
// lies in one piece at a file offset. Every box length, count and offset is checked against the
// data; a box cut short, an item kept another way (in the meta box's own data, in pieces) or a
// file without one gives none.
std::optional<ItemRange> FindExifItem(const unsigned char *data, std::size_t size);

} // namespace lumora

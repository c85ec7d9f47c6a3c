// Finding an item of an ISO base media file (see the header).
#include "codecs/iso_media_items.h"

#include <cstring>
#include <limits>

namespace lumora {

namespace {

// Big-endian fields of a box's content, read without passing its end.
class BoxFields {
public:
  BoxFields(const unsigned char *data, std::size_t size) : data_(data), size_(size) {}

  // A field of `bytes` bytes (0, 1, 2, 4 or 8; a field of 0 bytes is 0).
  bool Read(std::size_t bytes, std::uint64_t &value) {
    if (bytes > size_ - at_) {
      return false;
    }
    value = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
      value = (value << 8) | data_[at_ + i];
    }
    at_ += bytes;
    return true;
  }
  const unsigned char *Rest() const { return data_ + at_; }
  std::size_t RestSize() const { return size_ - at_; }

private:
  const unsigned char *data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

bool IsType(const unsigned char *type, const char *name) {
  return std::memcmp(type, name, 4) == 0;
}

// Calls visit(type, content, contentSize) for each box in the data, in order, until it returns
// false or a box is malformed or reaches past the data.
template <typename Visit> void WalkBoxes(const unsigned char *data, std::size_t size, Visit visit) {
  BoxFields fields(data, size);
  while (fields.RestSize() >= 8) {
    const unsigned char *box = fields.Rest();
    const std::size_t left = fields.RestSize();
    std::uint64_t length = 0;
    std::uint64_t type = 0;
    fields.Read(4, length);
    fields.Read(4, type);
    std::size_t header = 8;
    if (length == 1) { // a 64-bit length follows the type
      if (!fields.Read(8, length)) {
        return;
      }
      header = 16;
    } else if (length == 0) { // the box runs to the end of the file
      length = left;
    }
    if (length < header || length > left) {
      return;
    }
    if (!visit(box + 4, box + header, static_cast<std::size_t>(length) - header)) {
      return;
    }
    BoxFields next(box + length, left - static_cast<std::size_t>(length));
    fields = next;
  }
}

// The ID of the first 'infe' entry of type "Exif" in an 'iinf' box's content.
std::optional<std::uint64_t> ExifItemId(const unsigned char *data, std::size_t size) {
  BoxFields fields(data, size);
  std::uint64_t version = 0;
  std::uint64_t flags = 0;
  std::uint64_t count = 0;
  if (!fields.Read(1, version) || !fields.Read(3, flags) ||
      !fields.Read(version == 0 ? 2 : 4, count)) {
    return std::nullopt;
  }
  std::optional<std::uint64_t> found;
  WalkBoxes(fields.Rest(), fields.RestSize(),
            [&](const unsigned char *type, const unsigned char *content, std::size_t length) {
              BoxFields entry(content, length);
              std::uint64_t entryVersion = 0;
              std::uint64_t id = 0;
              std::uint64_t protection = 0;
              // Entries before version 2 carry no item type.
              if (!IsType(type, "infe") || !entry.Read(1, entryVersion) || entryVersion < 2 ||
                  !entry.Read(3, flags) || !entry.Read(entryVersion == 2 ? 2 : 4, id) ||
                  !entry.Read(2, protection) || entry.RestSize() < 4) {
                return true;
              }
              if (IsType(entry.Rest(), "Exif")) {
                found = id;
                return false;
              }
              return true;
            });
  return found;
}

bool IsFieldSize(std::uint64_t bytes) {
  return bytes == 0 || bytes == 4 || bytes == 8;
}

// The bytes of item `id` by an 'iloc' box's content, when they lie in one extent at a file offset
// (construction method 0).
std::optional<ItemRange> ItemLocation(const unsigned char *data, std::size_t size,
                                      std::uint64_t id) {
  BoxFields fields(data, size);
  std::uint64_t version = 0;
  std::uint64_t flags = 0;
  std::uint64_t sizes = 0;
  std::uint64_t count = 0;
  if (!fields.Read(1, version) || version > 2 || !fields.Read(3, flags) || !fields.Read(2, sizes)) {
    return std::nullopt;
  }
  const bool hasMethod = version == 1 || version == 2;
  const std::uint64_t offsetSize = sizes >> 12;
  const std::uint64_t lengthSize = (sizes >> 8) & 15;
  const std::uint64_t baseSize = (sizes >> 4) & 15;
  const std::uint64_t indexSize = hasMethod ? sizes & 15 : 0;
  if (!IsFieldSize(offsetSize) || !IsFieldSize(lengthSize) || !IsFieldSize(baseSize) ||
      !IsFieldSize(indexSize) || !fields.Read(version < 2 ? 2 : 4, count)) {
    return std::nullopt;
  }
  const std::size_t extentBytes = offsetSize + lengthSize + indexSize;
  for (std::uint64_t item = 0; item < count; ++item) {
    std::uint64_t itemId = 0;
    std::uint64_t method = 0;
    std::uint64_t dataReference = 0;
    std::uint64_t base = 0;
    std::uint64_t extents = 0;
    if (!fields.Read(version < 2 ? 2 : 4, itemId) || (hasMethod && !fields.Read(2, method)) ||
        !fields.Read(2, dataReference) || !fields.Read(baseSize, base) ||
        !fields.Read(2, extents)) {
      return std::nullopt;
    }
    ItemRange range;
    if (extentBytes > 0 && extents > fields.RestSize() / extentBytes) {
      return std::nullopt; // the extents reach past the box
    }
    for (std::uint64_t extent = 0; extent < extents && extentBytes > 0; ++extent) {
      std::uint64_t index = 0;
      if (!fields.Read(indexSize, index) || !fields.Read(offsetSize, range.offset) ||
          !fields.Read(lengthSize, range.length)) {
        return std::nullopt;
      }
    }
    if (itemId != id) {
      continue;
    }
    // Method 0 is a file offset; 1 and 2 point into the meta box's data or other items.
    if ((method & 15) != 0 || dataReference != 0 || extents != 1 || range.length == 0 ||
        range.offset > std::numeric_limits<std::uint64_t>::max() - base) {
      return std::nullopt;
    }
    range.offset += base;
    return range;
  }
  return std::nullopt;
}

} // namespace

bool IsIsoMediaFile(const unsigned char *data, std::size_t size) {
  return size >= 12 && IsType(data + 4, "ftyp");
}

std::optional<ItemRange> FindExifItem(const unsigned char *data, std::size_t size) {
  if (!IsIsoMediaFile(data, size)) {
    return std::nullopt;
  }
  std::optional<ItemRange> found;
  WalkBoxes(data, size,
            [&](const unsigned char *type, const unsigned char *content, std::size_t length) {
              if (!IsType(type, "meta")) {
                return true;
              }
              // A full box: its version and flags come before the boxes it holds.
              if (length < 4) {
                return false;
              }
              const unsigned char *iloc = nullptr;
              std::size_t ilocSize = 0;
              std::optional<std::uint64_t> id;
              WalkBoxes(content + 4, length - 4,
                        [&](const unsigned char *inner, const unsigned char *box, std::size_t n) {
                          if (IsType(inner, "iinf")) {
                            id = ExifItemId(box, n);
                          } else if (IsType(inner, "iloc")) {
                            iloc = box;
                            ilocSize = n;
                          }
                          return true;
                        });
              if (id && iloc) {
                found = ItemLocation(iloc, ilocSize, *id);
              }
              return false;
            });
  return found;
}

} // namespace lumora

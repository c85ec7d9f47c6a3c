// The TIFF structure that Exif data is made of: a byte order, directories (IFDs) of 12-byte
// entries, each value inline or at an offset. Every read is checked against the data's size, so
// no offset or count in the data can lead outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace lumora {

class TiffFields {
public:
  static constexpr std::uint16_t kShort = 3;
  static constexpr std::uint16_t kLong = 4;
  static constexpr std::uint16_t kAscii = 2;
  static constexpr std::uint16_t kRational = 5;

  struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::size_t at = 0; // the entry's own offset
  };

  // The fields of `data` (a TIFF header "II*\0" or "MM\0*" first); nothing when it has none.
  static std::optional<TiffFields> Open(const std::uint8_t *data, std::size_t size);

  std::uint32_t FirstDirectory() const { return U32(4); }

  // Calls visit(entry) for each entry of the directory at `offset`, in order, until it returns
  // false. A directory that claims more entries than the data holds is damaged as a whole and
  // gives none. False when there was no such directory.
  template <typename Visit> bool ForEachEntry(std::uint64_t offset, Visit visit) const {
    if (!Holds(offset, 2)) {
      return false;
    }
    const std::uint16_t count = U16(static_cast<std::size_t>(offset));
    if (!Holds(offset + 2, std::uint64_t{count} * kEntrySize)) {
      return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t at = static_cast<std::size_t>(offset) + 2 + i * kEntrySize;
      if (!visit(Entry{U16(at), U16(at + 2), U32(at + 4), at})) {
        break;
      }
    }
    return true;
  }

  // The value of an entry of exactly one SHORT (or, for Long, one SHORT or LONG).
  std::optional<std::uint16_t> Short(const Entry &entry) const;
  std::optional<std::uint32_t> Long(const Entry &entry) const;
  // An ASCII value up to its first NUL, with trailing blanks dropped; nothing for another type,
  // a value outside the data or one longer than `maxLength` bytes.
  std::optional<std::string> Ascii(const Entry &entry, std::size_t maxLength) const;

private:
  static constexpr std::size_t kEntrySize = 12;

  TiffFields(const std::uint8_t *data, std::size_t size, bool little)
      : data_(data), size_(size), little_(little) {}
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

  const std::uint8_t *data_;
  std::size_t size_;
  bool little_;
};

} // namespace lumora

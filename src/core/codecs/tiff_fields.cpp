// Reading TIFF directories and their values (see the header).
#include "codecs/tiff_fields.h"

namespace lumora {

namespace {
constexpr std::uint16_t kTiffMagic = 42;
} // namespace

std::optional<TiffFields> TiffFields::Open(const std::uint8_t *data, std::size_t size) {
  if (data == nullptr || size < 8) {
    return std::nullopt;
  }
  bool little = false;
  if (data[0] == 'I' && data[1] == 'I') {
    little = true;
  } else if (!(data[0] == 'M' && data[1] == 'M')) {
    return std::nullopt;
  }
  TiffFields fields(data, size, little);
  if (fields.U16(2) != kTiffMagic) {
    return std::nullopt;
  }
  return fields;
}

std::optional<std::uint16_t> TiffFields::Short(const Entry &entry) const {
  // One SHORT lies in the first two bytes of the entry's value field.
  if (entry.type != kShort || entry.count != 1) {
    return std::nullopt;
  }
  return U16(entry.at + 8);
}

std::optional<std::uint32_t> TiffFields::Long(const Entry &entry) const {
  if (entry.count != 1) {
    return std::nullopt;
  }
  if (entry.type == kLong) {
    return U32(entry.at + 8);
  }
  return Short(entry);
}

std::optional<std::string> TiffFields::Ascii(const Entry &entry, std::size_t maxLength) const {
  if (entry.type != kAscii || entry.count == 0 || entry.count > maxLength) {
    return std::nullopt;
  }
  // Up to four bytes lie in the value field itself, longer values at its offset.
  const std::uint64_t offset = entry.count <= 4 ? entry.at + 8 : U32(entry.at + 8);
  if (!Holds(offset, entry.count)) {
    return std::nullopt;
  }
  const char *text = reinterpret_cast<const char *>(data_ + offset);
  std::string value(text, entry.count);
  value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
  while (!value.empty() && value.back() == ' ') {
    value.pop_back();
  }
  return value;
}

} // namespace lumora

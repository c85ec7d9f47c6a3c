// Internals of the BMP reader: the parsed header, channel masks and overflow-checked arithmetic.
// Only bmp_reader.cpp includes this file.
#pragma once

#include "common/errors.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumora::bmp {

// Header sizes that identify the header versions.
inline constexpr std::uint32_t kFileHeaderSize = 14;
inline constexpr std::uint32_t kCoreHeaderSize = 12; // OS/2 v1 (BITMAPCOREHEADER)
inline constexpr std::uint32_t kOs2v2MinSize = 16;   // OS/2 v2 headers may be cut short
inline constexpr std::uint32_t kOs2v2MaxSize = 64;
inline constexpr std::uint32_t kInfoHeaderSize = 40;   // BITMAPINFOHEADER
inline constexpr std::uint32_t kV2InfoHeaderSize = 52; // + red, green, blue masks
inline constexpr std::uint32_t kV3InfoHeaderSize = 56; // + alpha mask
inline constexpr std::uint32_t kV4HeaderSize = 108;
inline constexpr std::uint32_t kV5HeaderSize = 124;

// Values of the compression field.
inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiRle8 = 1;
inline constexpr std::uint32_t kBiRle4 = 2;
inline constexpr std::uint32_t kBiBitfields = 3; // Huffman 1D in an OS/2 v2 header
inline constexpr std::uint32_t kBiAlphaBitfields = 6;

// Colour space types of a v5 header that name a profile.
inline constexpr std::uint32_t kProfileEmbedded = 0x4D424544; // 'MBED'
inline constexpr std::uint32_t kProfileLinked = 0x4C494E4B;   // 'LINK'

enum class Encoding { Palette, Rle8, Rle4, Masks };

// One colour channel given by a bit mask: the value is cut out of the pixel and scaled from
// its own range to 0..255 with rounding, so that 5-bit white (31) becomes 255.
struct ChannelMask {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;         // mask >> shift: the largest value the channel can hold
  std::vector<std::uint8_t> lut; // scaled values when the range is small enough to tabulate

  void Set(std::uint32_t m) {
    mask = m;
    shift = 0;
    lut.clear();
    if (m == 0) {
      max = 0;
      return;
    }
    while (((m >> shift) & 1U) == 0) {
      ++shift;
    }
    max = m >> shift;
    if (max <= 0xFFFF) {
      lut.resize(std::size_t{max} + 1);
      for (std::uint32_t v = 0; v <= max; ++v) {
        lut[v] = ScaleSlow(v);
      }
    }
  }
  std::uint8_t ScaleSlow(std::uint32_t v) const {
    return static_cast<std::uint8_t>((std::uint64_t{v} * 255 + max / 2) / max);
  }
  // Value of this channel in `pixel`, 0..255; a channel without bits reads as 0.
  std::uint8_t Extract(std::uint32_t pixel) const {
    if (max == 0) {
      return 0;
    }
    const std::uint32_t v = (pixel & mask) >> shift;
    return lut.empty() ? ScaleSlow(v) : lut[v];
  }
};

// Everything the pixel decoding needs, taken from the headers and checked against the file.
struct BmpLayout {
  std::int64_t width = 0;
  std::int64_t height = 0; // always positive; topDown tells the row order
  bool topDown = false;
  int bitCount = 0;
  Encoding encoding = Encoding::Palette;
  std::uint64_t pixelOffset = 0;
  std::uint64_t stride = 0;                               // bytes per stored row, uncompressed only
  std::array<std::uint32_t, 4> masks{};                   // red, green, blue, alpha (0 = no alpha)
  std::array<std::array<std::uint8_t, 3>, 256> palette{}; // RGB; missing entries stay black
  std::uint32_t paletteSize = 0;
};

// Little-endian reads; the caller has checked that the bytes are inside the data.
inline std::uint16_t ReadU16(const unsigned char *p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t ReadU32(const unsigned char *p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}
inline std::int32_t ReadI32(const unsigned char *p) {
  return static_cast<std::int32_t>(ReadU32(p));
}

[[noreturn]] inline void Fail(const char *message) {
  throw LumoraError(message);
}

// Overflow-checked arithmetic on sizes taken from the file.
inline std::uint64_t CheckedMul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) {
    Fail("BMP picture is too large");
  }
  return r;
}
inline std::uint64_t CheckedAdd(std::uint64_t a, std::uint64_t b) {
  std::uint64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) {
    Fail("BMP picture is too large");
  }
  return r;
}

} // namespace lumora::bmp

// Our own BMP reader: parses the file and info headers, checks every size and offset against the
// file's size, then decodes palette, true-colour, bit-field and RLE pixels, reading the rows of a
// band (or the runs, in order) where they lie in the file.
#include "codecs/bmp_reader.h"

#include "codecs/bmp_pvt.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace lumora {
namespace bmp {
namespace {

// A run (two bytes) codes at most 255 pixels, about 128 per byte of data. Deltas and an early
// end of bitmap skip pixels without data, so four times that rate is allowed; a picture beyond
// it is taken as impossible for its data, so that a tiny file cannot claim a huge picture.
constexpr std::uint64_t kRlePixelsPerByte = 510;

// The headers, the masks and the palette lie within the file's first bytes: a v5 header ends at
// byte 138, and a palette of 256 entries of 4 bytes follows at most there.
constexpr std::size_t kHeadBytes = 2048;

bool IsOs2v2Header(std::uint32_t headerSize) {
  return headerSize >= kOs2v2MinSize && headerSize <= kOs2v2MaxSize &&
         headerSize != kInfoHeaderSize && headerSize != kV2InfoHeaderSize &&
         headerSize != kV3InfoHeaderSize;
}

bool IsKnownHeader(std::uint32_t headerSize) {
  return headerSize == kCoreHeaderSize ||
         (headerSize >= kOs2v2MinSize && headerSize <= kOs2v2MaxSize) ||
         headerSize == kV4HeaderSize || headerSize == kV5HeaderSize;
}

// The fields of the info header that every version has (OS/2 v1 in 16-bit form), with the
// file's identity, size and format checked.
struct HeaderFields {
  std::uint32_t headerSize = 0;
  bool core = false;  // OS/2 v1
  bool os2v2 = false; // OS/2 v2, where compression 3 means Huffman 1D
  std::uint32_t compression = kBiRgb;
  std::uint32_t coloursUsed = 0;
  std::uint64_t afterHeader = 0; // file offset just after the info header
};

// `data` holds the file's first bytes (kHeadBytes, or the whole file when it is shorter); `size`
// is the file's size.
HeaderFields ReadHeaderFields(const unsigned char *data, std::uint64_t size, BmpLayout &layout) {
  if (data == nullptr || size < kFileHeaderSize + 4 || data[0] != 'B' || data[1] != 'M') {
    throw LumoraError("Not a BMP file", "not a BMP picture");
  }
  HeaderFields fields;
  fields.headerSize = ReadU32(data + kFileHeaderSize);
  if (!IsKnownHeader(fields.headerSize)) {
    Fail("Unsupported BMP header");
  }
  fields.afterHeader = std::uint64_t{kFileHeaderSize} + fields.headerSize;
  if (fields.afterHeader > size) {
    Fail("BMP file is truncated");
  }
  const unsigned char *h = data + kFileHeaderSize;
  fields.core = fields.headerSize == kCoreHeaderSize;
  fields.os2v2 = IsOs2v2Header(fields.headerSize);

  std::int64_t height = 0;
  unsigned planes = 0;
  if (fields.core) {
    layout.width = ReadU16(h + 4);
    height = ReadU16(h + 6);
    planes = ReadU16(h + 8);
    layout.bitCount = ReadU16(h + 10);
  } else {
    layout.width = ReadI32(h + 4);
    height = ReadI32(h + 8);
    planes = ReadU16(h + 12);
    layout.bitCount = ReadU16(h + 14);
    if (fields.headerSize >= 20) {
      fields.compression = ReadU32(h + 16);
    }
    if (fields.headerSize >= 36) {
      fields.coloursUsed = ReadU32(h + 32);
    }
  }
  if (planes != 1) {
    Fail("Invalid BMP header");
  }
  if (layout.width <= 0 || height == 0) {
    Fail("Invalid BMP picture size");
  }
  layout.topDown = height < 0;
  layout.height = height < 0 ? -height : height;
  return fields;
}

// Checks the picture's size, compression and bit depth against what the reader decodes.
void CheckFormat(const HeaderFields &fields, const BmpLayout &layout) {
  // Any size the header can state is read: uncompressed rows must all lie in the data, and a
  // picture compressed by runs is decoded whole, within the whole-picture limit. (A height of
  // -2^31 is the one the rows' count cannot hold.)
  if (layout.height > std::numeric_limits<std::int32_t>::max()) {
    Fail("BMP picture is too large");
  }
  // Embedded JPEG/PNG, RLE24, Huffman and CMYK variants are not read.
  const std::uint32_t compression = fields.compression;
  if (compression != kBiRgb && compression != kBiRle8 && compression != kBiRle4 &&
      compression != kBiBitfields && compression != kBiAlphaBitfields) {
    Fail("Unsupported BMP compression");
  }
  const int bits = layout.bitCount;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    Fail("Unsupported BMP bit depth");
  }
}

// The encoding and the channel masks: the defaults of BI_RGB, or the ones the file gives for
// BI_BITFIELDS, in the header or (for a 40-byte header) just after it, which moves afterHeader.
void ReadMasks(const unsigned char *data, std::uint64_t size, HeaderFields &fields,
               BmpLayout &layout) {
  const int bits = layout.bitCount;
  if (bits == 16) {
    layout.masks = {0x7C00, 0x03E0, 0x001F, 0};
  } else {
    layout.masks = {0xFF0000, 0xFF00, 0xFF, 0};
  }
  const std::uint32_t compression = fields.compression;
  if (compression == kBiRgb) {
    layout.encoding = bits <= 8 ? Encoding::Palette : Encoding::Masks;
    return;
  }
  if (compression == kBiRle8 || compression == kBiRle4) {
    if (bits != (compression == kBiRle8 ? 8 : 4)) {
      Fail("Unsupported BMP compression");
    }
    layout.encoding = compression == kBiRle8 ? Encoding::Rle8 : Encoding::Rle4;
    return;
  }
  // BI_BITFIELDS, BI_ALPHABITFIELDS. In an OS/2 v2 header the value 3 means Huffman 1D, which
  // is not read.
  if (fields.os2v2 || fields.core || bits < 16) {
    Fail("Unsupported BMP compression");
  }
  layout.encoding = Encoding::Masks;
  if (fields.headerSize == kInfoHeaderSize) {
    const unsigned count = compression == kBiAlphaBitfields ? 4 : 3;
    if (fields.afterHeader + 4 * count > size) {
      Fail("BMP file is truncated");
    }
    for (unsigned i = 0; i < count; ++i) {
      layout.masks[i] = ReadU32(data + fields.afterHeader + 4 * i);
    }
    fields.afterHeader += 4 * count;
  } else {
    const unsigned char *h = data + kFileHeaderSize;
    for (unsigned i = 0; i < 3; ++i) {
      layout.masks[i] = ReadU32(h + 40 + 4 * i);
    }
    layout.masks[3] = fields.headerSize >= kV3InfoHeaderSize ? ReadU32(h + 52) : 0;
  }
}

// The palette lies between the headers and the pixels; one that claims more entries than the
// bit depth can index, or than fit before the pixels, is cut to what is usable.
void ReadPalette(const unsigned char *data, const HeaderFields &fields, BmpLayout &layout) {
  const int bits = layout.bitCount;
  const std::uint64_t entrySize = fields.core ? 3 : 4;
  const std::uint64_t maxEntries = std::uint64_t{1} << bits;
  std::uint64_t count = fields.coloursUsed == 0
                            ? maxEntries
                            : std::min<std::uint64_t>(fields.coloursUsed, maxEntries);
  count = std::min(count, (layout.pixelOffset - fields.afterHeader) / entrySize);
  if (count == 0) {
    Fail("BMP palette is missing");
  }
  layout.paletteSize = static_cast<std::uint32_t>(count);
  const unsigned char *p = data + fields.afterHeader;
  for (std::uint32_t i = 0; i < layout.paletteSize; ++i, p += entrySize) {
    layout.palette[i] = {p[2], p[1], p[0]};
  }
}

// Checks that the pixel data can hold the picture, and sets the row stride of uncompressed data.
void CheckDataSize(std::uint64_t size, BmpLayout &layout) {
  const std::uint64_t available = size - layout.pixelOffset;
  const std::uint64_t pixelCount =
      static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height);
  if (layout.encoding == Encoding::Rle8 || layout.encoding == Encoding::Rle4) {
    if (pixelCount > CheckedMul(available, kRlePixelsPerByte)) {
      Fail("BMP file is truncated");
    }
    return;
  }
  const std::uint64_t rowBits = CheckedMul(static_cast<std::uint64_t>(layout.width),
                                           static_cast<std::uint64_t>(layout.bitCount));
  layout.stride = (rowBits + 31) / 32 * 4;
  // The last row may lack its padding.
  const std::uint64_t needed = CheckedAdd(
      CheckedMul(layout.stride, static_cast<std::uint64_t>(layout.height - 1)), (rowBits + 7) / 8);
  if (needed > available) {
    Fail("BMP file is truncated");
  }
}

// `data` as for ReadHeaderFields.
BmpLayout ParseLayout(const unsigned char *data, std::uint64_t size) {
  BmpLayout layout;
  HeaderFields fields = ReadHeaderFields(data, size, layout);
  CheckFormat(fields, layout);
  ReadMasks(data, size, fields, layout);
  layout.pixelOffset = ReadU32(data + 10);
  if (layout.pixelOffset < fields.afterHeader) {
    Fail("Invalid BMP pixel data offset");
  }
  if (layout.pixelOffset >= size) {
    Fail("BMP file is truncated");
  }
  if (layout.bitCount <= 8) {
    ReadPalette(data, fields, layout);
  }
  CheckDataSize(size, layout);
  return layout;
}

// The profile a v5 header embeds (colour space type 'MBED'): its offset counts from the start of
// the info header, and it must lie whole inside the file. Other colour space types (sRGB, the
// Windows default, calibrated values) are taken as sRGB; a linked profile file is not read.
void ReadEmbeddedProfile(const unsigned char *data, const ByteSource &bytes,
                         EmbeddedProfile &profile) {
  profile = EmbeddedProfile{};
  const std::uint64_t size = bytes.Size();
  if (ReadU32(data + kFileHeaderSize) != kV5HeaderSize) {
    return;
  }
  const unsigned char *h = data + kFileHeaderSize;
  const std::uint32_t type = ReadU32(h + 56);
  if (type == kProfileLinked) {
    profile.Ignore("linked profile file not read");
    return;
  }
  if (type != kProfileEmbedded) {
    return;
  }
  const std::uint64_t offset = std::uint64_t{kFileHeaderSize} + ReadU32(h + 112);
  const std::uint64_t length = ReadU32(h + 116);
  if (length > kMaxProfileSize || offset > size || length > size - offset) {
    profile.Ignore("wrong profile size");
    return;
  }
  std::vector<std::uint8_t> icc(static_cast<std::size_t>(length));
  if (bytes.ReadAt(offset, icc.data(), icc.size()) != icc.size()) {
    Fail("BMP file is truncated");
  }
  TakeProfileBytes(std::move(icc), profile);
}

void DecodePaletteRow(const BmpLayout &layout, const unsigned char *src, std::uint8_t *dst) {
  const int bits = layout.bitCount;
  const auto width = static_cast<std::size_t>(layout.width);
  if (bits == 8) {
    for (std::size_t x = 0; x < width; ++x, dst += 3) {
      std::memcpy(dst, layout.palette[src[x]].data(), 3);
    }
    return;
  }
  const unsigned perByte = 8 / bits;
  const unsigned valueMask = (1U << bits) - 1;
  for (std::size_t x = 0; x < width; ++x, dst += 3) {
    const unsigned shift = 8 - bits - static_cast<unsigned>(x % perByte) * bits;
    const unsigned index = (src[x / perByte] >> shift) & valueMask;
    std::memcpy(dst, layout.palette[index].data(), 3);
  }
}

// Blends a colour value over white with the given alpha.
inline std::uint8_t OverWhite(unsigned c, unsigned a) {
  return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

struct MaskDecoder {
  ChannelMask red, green, blue, alpha;
  unsigned bytesPerPixel = 0;

  explicit MaskDecoder(const BmpLayout &layout)
      : bytesPerPixel(static_cast<unsigned>(layout.bitCount) / 8) {
    // Tables of up to 65536 entries per channel: built once per picture.
    red.Set(layout.masks[0]);
    green.Set(layout.masks[1]);
    blue.Set(layout.masks[2]);
    alpha.Set(layout.masks[3]);
  }

  void DecodeRow(const unsigned char *src, std::uint8_t *dst, std::size_t width) const {
    for (std::size_t x = 0; x < width; ++x, src += bytesPerPixel, dst += 3) {
      std::uint32_t pixel = 0;
      if (bytesPerPixel == 2) {
        pixel = ReadU16(src);
      } else if (bytesPerPixel == 3) {
        pixel =
            std::uint32_t{src[0]} | (std::uint32_t{src[1]} << 8) | (std::uint32_t{src[2]} << 16);
      } else {
        pixel = ReadU32(src);
      }
      const std::uint8_t r = red.Extract(pixel);
      const std::uint8_t g = green.Extract(pixel);
      const std::uint8_t b = blue.Extract(pixel);
      if (alpha.max == 0) {
        dst[0] = r;
        dst[1] = g;
        dst[2] = b;
      } else {
        const unsigned a = alpha.Extract(pixel);
        dst[0] = OverWhite(r, a);
        dst[1] = OverWhite(g, a);
        dst[2] = OverWhite(b, a);
      }
    }
  }
};

// The stored rows of uncompressed pixel data, a band at a time: in place when the bytes are in
// memory, else read from the file into a buffer of their own.
class StoredRows {
public:
  StoredRows(const ByteSource &bytes, const BmpLayout &layout)
      : bytes_(bytes), layout_(layout),
        rowData_((static_cast<std::uint64_t>(layout.width) * layout.bitCount + 7) / 8) {}

  // Stored rows first .. first + count - 1, counted in the file's order; Row(i) is row first + i.
  void Load(std::uint64_t first, int count) {
    const std::uint64_t offset = layout_.pixelOffset + first * layout_.stride;
    // The last row may lack its padding.
    const auto length =
        static_cast<std::size_t>(layout_.stride * static_cast<std::uint64_t>(count - 1) + rowData_);
    if (bytes_.InMemory()) {
      base_ = bytes_.Data() + offset;
      return;
    }
    buffer_.resize(length);
    if (bytes_.ReadAt(offset, buffer_.data(), length) != length) {
      Fail("BMP file is truncated");
    }
    base_ = buffer_.data();
  }
  const unsigned char *Row(int i) const {
    return base_ + static_cast<std::size_t>(i) * layout_.stride;
  }

private:
  const ByteSource &bytes_;
  const BmpLayout &layout_;
  const std::uint64_t rowData_;
  std::vector<unsigned char> buffer_;
  const unsigned char *base_ = nullptr;
};

constexpr int kBand = 16;

// True when any pixel has a non-zero value under the alpha mask.
bool AnyAlpha(const BmpLayout &layout, StoredRows &rows, const MaskDecoder &decoder) {
  const std::size_t width = static_cast<std::size_t>(layout.width);
  const int height = static_cast<int>(layout.height);
  for (int y0 = 0; y0 < height; y0 += kBand) {
    const int count = std::min(kBand, height - y0);
    rows.Load(static_cast<std::uint64_t>(y0), count);
    for (int i = 0; i < count; ++i) {
      const unsigned char *src = rows.Row(i);
      for (std::size_t x = 0; x < width; ++x, src += decoder.bytesPerPixel) {
        std::uint32_t pixel = 0;
        for (unsigned b = 0; b < decoder.bytesPerPixel; ++b) {
          pixel |= std::uint32_t{src[b]} << (8 * b);
        }
        if ((pixel & decoder.alpha.mask) != 0) {
          return true;
        }
      }
    }
  }
  return false;
}

// Calls decodeRow(stored row, output row) for every row from the top, the stored rows of a band
// read together, and hands the output rows to `sink` in bands.
template <typename RowDecoder>
void ForEachRow(const BmpLayout &layout, StoredRows &rows, RowSink &sink, RowDecoder decodeRow) {
  const int height = static_cast<int>(layout.height);
  const std::size_t rowBytes = static_cast<std::size_t>(layout.width) * 3;
  std::vector<std::uint8_t> band(rowBytes * kBand);
  for (int y = 0; y < height; y += kBand) {
    const int count = std::min(kBand, height - y);
    // The band's stored rows are next to each other: in the same order top-down, reversed
    // bottom-up.
    const int first = layout.topDown ? y : height - (y + count);
    rows.Load(static_cast<std::uint64_t>(first), count);
    for (int i = 0; i < count; ++i) {
      const int storedRow = layout.topDown ? y + i : height - 1 - (y + i);
      decodeRow(rows.Row(storedRow - first), band.data() + rowBytes * static_cast<std::size_t>(i));
    }
    sink.Rows(band.data(), count, rowBytes);
  }
}

void DecodeUncompressed(const BmpLayout &layout, const ByteSource &bytes, RowSink &out) {
  StoredRows data(bytes, layout);
  const auto width = static_cast<std::size_t>(layout.width);
  if (layout.encoding == Encoding::Palette) {
    ForEachRow(layout, data, out, [&](const unsigned char *src, std::uint8_t *dst) {
      DecodePaletteRow(layout, src, dst);
    });
    return;
  }
  const bool plainBgr = layout.masks[0] == 0xFF0000 && layout.masks[1] == 0xFF00 &&
                        layout.masks[2] == 0xFF && layout.masks[3] == 0 &&
                        (layout.bitCount == 24 || layout.bitCount == 32);
  if (plainBgr) { // the common case: a straight copy with blue and red exchanged
    const std::size_t step = static_cast<std::size_t>(layout.bitCount) / 8;
    ForEachRow(layout, data, out, [&](const unsigned char *src, std::uint8_t *dst) {
      for (std::size_t x = 0; x < width; ++x, src += step, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
      }
    });
    return;
  }
  MaskDecoder decoder(layout);
  if (decoder.alpha.max != 0 && !AnyAlpha(layout, data, decoder)) {
    // Many writers declare an alpha mask and leave every alpha value 0. Taken literally the
    // picture would come out blank white; an all-transparent picture carries no meaning, so the
    // colours are shown as they are.
    decoder.alpha.Set(0);
  }
  ForEachRow(layout, data, out, [&](const unsigned char *src, std::uint8_t *dst) {
    decoder.DecodeRow(src, dst, width);
  });
}

// The bytes from an offset on, in order, read from the file in blocks when not in memory.
class SequentialBytes {
public:
  SequentialBytes(const ByteSource &bytes, std::uint64_t from) : bytes_(bytes), pos_(from) {}

  // Makes up to `count` bytes from the position on available at Data(): the number available,
  // fewer only at the end of the file.
  std::size_t Available(std::size_t count) {
    const std::uint64_t left = bytes_.Size() - std::min(pos_, bytes_.Size());
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
    if (!bytes_.InMemory() && pos_ + count > bufferPos_ + buffer_.size()) {
      constexpr std::size_t kBlock = 64 * 1024;
      buffer_.resize(std::max(count, kBlock));
      buffer_.resize(bytes_.ReadAt(pos_, buffer_.data(), buffer_.size()));
      bufferPos_ = pos_;
      count = std::min(count, buffer_.size());
    }
    return count;
  }
  const unsigned char *Data() const {
    return bytes_.InMemory() ? bytes_.Data() + pos_ : buffer_.data() + (pos_ - bufferPos_);
  }
  // Moves past `count` bytes made available.
  void Skip(std::size_t count) { pos_ += count; }

private:
  const ByteSource &bytes_;
  std::uint64_t pos_;
  std::vector<unsigned char> buffer_;
  std::uint64_t bufferPos_ = 0;
};

// RLE4/RLE8. Pixels the data never sets (skipped by deltas, end of line or end of bitmap)
// keep palette colour 0. Runs past the right edge are clipped; rows past the last are ignored.
void DecodeRle(const BmpLayout &layout, const ByteSource &bytes, RgbImage &out) {
  const std::int64_t width = layout.width;
  const std::int64_t height = layout.height;
  const bool rle4 = layout.encoding == Encoding::Rle4;
  const auto &fill = layout.palette[0];
  for (std::size_t i = 0; i < out.pixels.size(); i += 3) {
    std::memcpy(out.pixels.data() + i, fill.data(), 3);
  }

  std::int64_t x = 0;
  std::int64_t y = 0; // counted in stored order, from the first row in the file
  auto put = [&](unsigned index) {
    if (x < width) {
      const auto row = static_cast<int>(layout.topDown ? y : height - 1 - y);
      std::memcpy(out.Row(row) + x * 3, layout.palette[index].data(), 3);
    }
    ++x;
  };

  SequentialBytes data(bytes, layout.pixelOffset);
  while (y < height) {
    if (data.Available(2) < 2) {
      Fail("BMP file is truncated");
    }
    const unsigned count = data.Data()[0];
    const unsigned value = data.Data()[1];
    data.Skip(2);
    if (count > 0) {
      for (unsigned i = 0; i < count && x < width; ++i) {
        put(rle4 ? ((i & 1U) == 0 ? value >> 4 : value & 0x0F) : value);
      }
      continue;
    }
    if (value == 0) { // end of line
      x = 0;
      ++y;
    } else if (value == 1) { // end of bitmap
      break;
    } else if (value == 2) { // delta: move right and down
      if (data.Available(2) < 2) {
        Fail("BMP file is truncated");
      }
      x += data.Data()[0];
      y += data.Data()[1];
      data.Skip(2);
    } else { // absolute run of `value` pixels, padded to an even number of bytes
      const std::size_t runBytes = rle4 ? (value + 1) / 2 : value;
      if (data.Available(runBytes) < runBytes) {
        Fail("BMP file is truncated");
      }
      const unsigned char *run = data.Data();
      for (unsigned i = 0; i < value && x < width; ++i) {
        const unsigned byte = run[rle4 ? i / 2 : i];
        put(rle4 ? ((i & 1U) == 0 ? byte >> 4 : byte & 0x0F) : byte);
      }
      data.Skip(runBytes);
      if ((runBytes & 1U) != 0) {
        data.Skip(data.Available(1)); // the padding, which the file's last run may lack
      }
    }
  }
}

} // namespace
} // namespace bmp

void DecodeBmpRows(const ByteSource &bytes, RowSink &sink, EmbeddedProfile *profile) {
  std::vector<unsigned char> head(
      static_cast<std::size_t>(std::min<std::uint64_t>(bytes.Size(), bmp::kHeadBytes)));
  if (bytes.ReadAt(0, head.data(), head.size()) != head.size()) {
    bmp::Fail("BMP file is truncated");
  }
  const bmp::BmpLayout layout = bmp::ParseLayout(head.data(), bytes.Size());
  // Every size is now known to fit the file.
  EmbeddedProfile found;
  if (profile != nullptr) {
    bmp::ReadEmbeddedProfile(head.data(), bytes, found);
    *profile = found;
  }
  const int width = static_cast<int>(layout.width);
  const int height = static_cast<int>(layout.height);
  sink.Needed(width, height);
  if (layout.encoding == bmp::Encoding::Rle8 || layout.encoding == bmp::Encoding::Rle4) {
    // Runs and deltas may go anywhere in the picture: it is decoded whole first.
    CheckWholePicture("The run-length compressed BMP picture", layout.width, layout.height);
    RgbImage whole;
    whole.Resize(width, height);
    bmp::DecodeRle(layout, bytes, whole);
    sink.Begin(width, height, found);
    sink.Rows(whole.pixels.data(), height, static_cast<std::size_t>(width) * 3);
  } else {
    sink.Begin(width, height, found);
    bmp::DecodeUncompressed(layout, bytes, sink);
  }
  sink.End();
}

void DecodeBmp(const unsigned char *data, std::size_t size, RgbImage &out) {
  ImageSink sink(out, "The BMP picture");
  DecodeBmpRows(ByteSource(data, size), sink, nullptr);
}

void DecodeBmp(const unsigned char *data, std::size_t size, RgbImage &out,
               EmbeddedProfile &profile) {
  ImageSink sink(out, "The BMP picture");
  DecodeBmpRows(ByteSource(data, size), sink, &profile);
}

} // namespace lumora

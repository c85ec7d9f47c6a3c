// PNG decoding through libpng from a memory buffer: every colour type and depth expanded to
// 8-bit RGB, transparency composited onto white, libpng's errors turned into LumoraError.
#include "codecs/png_codec.h"

#include "codecs/pixel_rows.h"
#include "common/errors.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lumora {
namespace {

struct SourceReader {
  const ByteSource &bytes;
  std::uint64_t position;
};

// libpng must never see its error function return; throwing unwinds through its C frames,
// which carry unwind tables on this platform, and the guard below frees its structures.
[[noreturn]] void ThrowPngError(png_structp, png_const_charp message) {
  throw LumoraError(std::string("Invalid PNG file: ") + (message != nullptr ? message : "error"));
}

void IgnorePngWarning(png_structp, png_const_charp) {}

void ReadFromSource(png_structp png, png_bytep target, png_size_t length) {
  auto *reader = static_cast<SourceReader *>(png_get_io_ptr(png));
  if (reader->bytes.ReadAt(reader->position, target, length) != length) {
    png_error(png, "unexpected end of data");
  }
  reader->position += length;
}

class ReadGuard {
public:
  ReadGuard() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ThrowPngError, IgnorePngWarning);
    if (png_ == nullptr) {
      throw LumoraError("Cannot start the PNG decoder");
    }
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) {
      png_destroy_read_struct(&png_, nullptr, nullptr);
      throw LumoraError("Cannot start the PNG decoder");
    }
  }
  ~ReadGuard() { png_destroy_read_struct(&png_, &info_, nullptr); }
  ReadGuard(const ReadGuard &) = delete;
  ReadGuard &operator=(const ReadGuard &) = delete;

  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// Big-endian 32-bit value, as PNG stores lengths.
std::size_t ReadLength(const unsigned char *p) {
  return (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
}

// Inflates an iCCP chunk's compressed profile. Its size is read from the first bytes of the
// profile and checked (against kMaxProfileSize, and against deflate's largest expansion of the
// compressed bytes) before the profile's buffer is allocated; the stream must then hold exactly
// that many bytes.
void InflateProfile(const unsigned char *compressed, std::size_t length, EmbeddedProfile &profile) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    profile.Ignore("damaged profile");
    return;
  }
  std::vector<std::uint8_t> bytes(4);
  stream.next_in = const_cast<Bytef *>(compressed); // zlib only reads the input
  stream.avail_in = static_cast<uInt>(length);
  stream.next_out = bytes.data();
  stream.avail_out = 4;
  int status = inflate(&stream, Z_NO_FLUSH);
  std::size_t stated = 0;
  if (stream.avail_out == 0) {
    stated = ReadLength(bytes.data());
  }
  if (stated < 4 || stated > kMaxProfileSize || stated / 1032 > length) {
    inflateEnd(&stream);
    profile.Ignore(stated == 0 ? "damaged profile" : "wrong profile size");
    return;
  }
  bytes.resize(stated);
  stream.next_out = bytes.data() + 4;
  stream.avail_out = static_cast<uInt>(stated - 4);
  if (status == Z_OK) {
    status = inflate(&stream, Z_FINISH);
  }
  const bool whole = status == Z_STREAM_END && stream.avail_out == 0;
  inflateEnd(&stream);
  if (!whole) {
    profile.Ignore("wrong profile size");
    return;
  }
  TakeProfileBytes(std::move(bytes), profile);
}

// iCCP: a name of 1 to 79 bytes, its terminating zero, compression method 0 (deflate), then the
// compressed profile.
void ReadIccpChunk(const unsigned char *chunk, std::size_t length, EmbeddedProfile &profile) {
  const auto *end =
      static_cast<const unsigned char *>(std::memchr(chunk, 0, std::min<std::size_t>(length, 80)));
  if (end == nullptr || end == chunk || length - static_cast<std::size_t>(end - chunk) < 2 ||
      end[1] != 0) {
    profile.Ignore("damaged profile");
    return;
  }
  const std::size_t offset = static_cast<std::size_t>(end - chunk) + 2;
  InflateProfile(chunk + offset, length - offset, profile);
}

// libpng allocates an ancillary chunk's stated length before it reads the chunk (tEXt, zTXt,
// iTXt, sPLT, pCAL ...): a few bytes that state 2 GB would cost 2 GB. Every chunk up to IEND
// must therefore fit in the data. The first iCCP chunk met gives the profile when asked for.
void CheckChunks(const ByteSource &bytes, EmbeddedProfile *profile) {
  const std::uint64_t size = bytes.Size();
  bool profileSeen = false;
  for (std::uint64_t at = 8; size - at >= 8;) { // libpng allocates once it has read 8 bytes
    unsigned char header[8];
    bytes.ReadAt(at, header, sizeof header);
    const std::size_t length = ReadLength(header);
    if (size - at < 12 || length > size - at - 12) {
      throw LumoraError("Invalid PNG file: a chunk is longer than the data");
    }
    const unsigned char *type = header + 4;
    if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    if (profile != nullptr && !profileSeen && std::memcmp(type, "iCCP", 4) == 0) {
      profileSeen = true;
      if (bytes.InMemory()) {
        ReadIccpChunk(bytes.Data() + at + 8, length, *profile);
      } else if (length > kMaxProfileSize) {
        profile->Ignore("profile too large");
      } else {
        std::vector<unsigned char> chunk(length);
        bytes.ReadAt(at + 8, chunk.data(), length);
        ReadIccpChunk(chunk.data(), length, *profile);
      }
    }
    at += 12 + length;
  }
}

// Checks the size from the header: possible for the data (libpng itself refuses sides above its
// own limit of a million pixels). A tiny file that
// claims a huge picture would cost the whole picture's memory before the missing data shows.
// Deflate expands at most 1032-fold (258 bytes per 2-bit match), so filtered rows longer than
// 1032 times the whole file cannot all be in it.
void CheckSize(png_structp png, png_infop info, std::uint64_t size) {
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width == 0 || height == 0) {
    throw LumoraError("The PNG picture is too large (" + std::to_string(width) + " by " +
                      std::to_string(height) + " pixels)");
  }
  const std::uint64_t rowBits =
      std::uint64_t{width} * png_get_channels(png, info) * png_get_bit_depth(png, info);
  const std::uint64_t rowBytes = (rowBits + 7) / 8;
  if (static_cast<std::uint64_t>(height) * (1 + rowBytes) > size * 1032) {
    throw LumoraError("Invalid PNG file: too little data for " + std::to_string(width) + " by " +
                      std::to_string(height) + " pixels");
  }
}

// Asks libpng for 8-bit RGB or RGBA rows from every colour type and depth; no gamma correction
// is asked for, so gAMA has no effect. Returns the number of interlace passes.
int RequestRgb8(png_structp png, png_infop info) {
  const int colourType = png_get_color_type(png, info);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(png);
  }
  if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
    png_set_tRNS_to_alpha(png);
  }
  png_set_scale_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  if (png_get_bit_depth(png, info) != 8 || (channels != 3 && channels != 4)) {
    throw LumoraError("Unsupported PNG pixel format");
  }
  return passes;
}

// Hands the rows to `sink`, RGBA composited onto white. An interlaced picture's passes refine
// earlier rows, so it is kept whole until the last pass (within kWholePictureLimit).
void ReadPixels(png_structp png, png_infop info, int passes, RowSink &sink,
                const EmbeddedProfile &profile) {
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int channels = png_get_channels(png, info);
  const std::size_t stride = static_cast<std::size_t>(width) * channels;
  const std::size_t rgbBytes = static_cast<std::size_t>(width) * 3;
  if (passes > 1) {
    CheckWholePicture("The interlaced PNG picture", width, height);
  }
  sink.Begin(static_cast<int>(width), static_cast<int>(height), profile);
  constexpr png_uint_32 kBand = 16;
  std::vector<std::uint8_t> rgb(rgbBytes * kBand);
  if (passes == 1) {
    std::vector<std::uint8_t> rgba(channels == 4 ? stride : 0);
    for (png_uint_32 y = 0; y < height; y += kBand) {
      const png_uint_32 count = std::min(kBand, height - y);
      for (png_uint_32 i = 0; i < count; ++i) {
        std::uint8_t *out = rgb.data() + rgbBytes * i;
        if (channels == 3) {
          png_read_row(png, out, nullptr);
        } else {
          png_read_row(png, rgba.data(), nullptr);
          CompositeOntoWhite(rgba.data(), out, static_cast<int>(width));
        }
      }
      sink.Rows(rgb.data(), static_cast<int>(count), rgbBytes);
    }
    return;
  }
  std::vector<std::uint8_t> whole(stride * height);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, whole.data() + stride * y, nullptr);
    }
  }
  for (png_uint_32 y = 0; y < height; y += kBand) {
    const png_uint_32 count = std::min(kBand, height - y);
    if (channels == 3) {
      sink.Rows(whole.data() + stride * y, static_cast<int>(count), stride);
      continue;
    }
    for (png_uint_32 i = 0; i < count; ++i) {
      CompositeOntoWhite(whole.data() + stride * (y + i), rgb.data() + rgbBytes * i,
                         static_cast<int>(width));
    }
    sink.Rows(rgb.data(), static_cast<int>(count), rgbBytes);
  }
}

} // namespace

void DecodePngRows(const ByteSource &bytes, RowSink &sink, EmbeddedProfile *profile) {
  unsigned char signature[8] = {};
  if (bytes.ReadAt(0, signature, 8) < 8 || png_sig_cmp(signature, 0, 8) != 0) {
    throw LumoraError("Not a PNG file", "not a PNG picture");
  }
  EmbeddedProfile found;
  if (profile != nullptr) {
    *profile = EmbeddedProfile{}; // nothing of an earlier picture, whatever fails
  }
  // The walk reads ahead out of order; the decoder's reads below give the file's digest.
  CheckChunks(bytes.WithoutDigest(), profile != nullptr ? &found : nullptr);
  ReadGuard guard;
  png_structp png = guard.png();
  png_infop info = guard.info();
  // The profile is read above, within its bounds; libpng need not inflate it a second time.
  static const png_byte kIccp[] = {'i', 'C', 'C', 'P', '\0'};
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIccp, 1);

  SourceReader reader{bytes, 0};
  png_set_read_fn(png, &reader, ReadFromSource);
  png_read_info(png, info);
  sink.Needed(static_cast<int>(png_get_image_width(png, info)),
              static_cast<int>(png_get_image_height(png, info)));
  CheckSize(png, info, bytes.Size());
  if (profile != nullptr) {
    found.grey = (png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) == 0;
    *profile = found;
  }
  const int passes = RequestRgb8(png, info);
  ReadPixels(png, info, passes, sink, found);
  png_read_end(png, nullptr);
  sink.End();
}

void DecodePng(const unsigned char *data, std::size_t size, RgbImage &out) {
  ImageSink sink(out, "The PNG picture");
  DecodePngRows(ByteSource(data, size), sink, nullptr);
}

void DecodePng(const unsigned char *data, std::size_t size, RgbImage &out,
               EmbeddedProfile &profile) {
  ImageSink sink(out, "The PNG picture");
  DecodePngRows(ByteSource(data, size), sink, &profile);
}

} // namespace lumora

// PNG decoding through libpng from a memory buffer: every colour type and depth expanded to
// 8-bit RGB, transparency composited onto white, libpng's errors turned into LumoraError.
#include "codecs/png_codec.h"

#include "common/errors.h"

#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lumora {
namespace {

struct MemoryReader {
  const unsigned char *data;
  std::size_t size;
  std::size_t position;
};

// libpng must never see its error function return; throwing unwinds through its C frames,
// which carry unwind tables on this platform, and the guard below frees its structures.
[[noreturn]] void ThrowPngError(png_structp, png_const_charp message) {
  throw LumoraError(std::string("Invalid PNG file: ") + (message != nullptr ? message : "error"));
}

void IgnorePngWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp png, png_bytep target, png_size_t length) {
  auto *reader = static_cast<MemoryReader *>(png_get_io_ptr(png));
  if (length > reader->size - reader->position) {
    png_error(png, "unexpected end of data");
  }
  std::memcpy(target, reader->data + reader->position, length);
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

// Composites 8-bit RGBA onto white: out = (c*a + 255*(255-a) + 127) / 255, rounded.
void CompositeOntoWhite(const std::uint8_t *rgba, std::uint8_t *rgb, int width) {
  for (int x = 0; x < width; ++x, rgba += 4, rgb += 3) {
    const unsigned alpha = rgba[3];
    const unsigned white = 255u * (255u - alpha) + 127u;
    rgb[0] = static_cast<std::uint8_t>((rgba[0] * alpha + white) / 255u);
    rgb[1] = static_cast<std::uint8_t>((rgba[1] * alpha + white) / 255u);
    rgb[2] = static_cast<std::uint8_t>((rgba[2] * alpha + white) / 255u);
  }
}

} // namespace

void DecodePng(const unsigned char *data, std::size_t size, RgbImage &out) {
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
    throw LumoraError("Not a PNG file", "not a PNG picture");
  }
  // libpng allocates an ancillary chunk's stated length before it reads the chunk (tEXt, zTXt,
  // iTXt, sPLT, pCAL ...): a few bytes that state 2 GB would cost 2 GB. Every chunk up to IEND
  // must therefore fit in the data.
  for (std::size_t at = 8; size - at >= 8;) { // libpng allocates once it has read 8 bytes
    const std::size_t length = (std::size_t{data[at]} << 24) | (std::size_t{data[at + 1]} << 16) |
                               (std::size_t{data[at + 2]} << 8) | data[at + 3];
    if (size - at < 12 || length > size - at - 12) {
      throw LumoraError("Invalid PNG file: a chunk is longer than the data");
    }
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) {
      break;
    }
    at += 12 + length;
  }
  ReadGuard guard;
  png_structp png = guard.png();
  png_infop info = guard.info();

  MemoryReader reader{data, size, 0};
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width == 0 || height == 0 ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels) {
    throw LumoraError("The PNG picture is too large (" + std::to_string(width) + " by " +
                      std::to_string(height) + " pixels)");
  }

  // A tiny file that claims a huge picture would cost the whole picture's memory before the
  // missing data shows. Deflate expands at most 1032-fold (258 bytes per 2-bit match), so
  // filtered rows longer than 1032 times the whole file cannot all be in it.
  const std::uint64_t rowBits =
      std::uint64_t{width} * png_get_channels(png, info) * png_get_bit_depth(png, info);
  const std::uint64_t rowBytes = (rowBits + 7) / 8;
  if (static_cast<std::uint64_t>(height) * (1 + rowBytes) >
      static_cast<std::uint64_t>(size) * 1032) {
    throw LumoraError("Invalid PNG file: too little data for " + std::to_string(width) + " by " +
                      std::to_string(height) + " pixels");
  }

  // Everything to 8-bit RGB or RGBA; no gamma correction is asked for, so gAMA has no effect.
  const int colorType = png_get_color_type(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(png);
  }
  if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0) {
    png_set_tRNS_to_alpha(png);
  }
  png_set_scale_16(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const int channels = png_get_channels(png, info);
  if (png_get_bit_depth(png, info) != 8 || (channels != 3 && channels != 4)) {
    throw LumoraError("Unsupported PNG pixel format");
  }

  out.Resize(static_cast<int>(width), static_cast<int>(height));
  if (channels == 3) {
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, out.Row(static_cast<int>(y)), nullptr);
      }
    }
  } else if (passes == 1) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, row.data(), nullptr);
      CompositeOntoWhite(row.data(), out.Row(static_cast<int>(y)), static_cast<int>(width));
    }
  } else {
    // Interlaced passes refine earlier rows, so the whole RGBA picture is kept until the end.
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> rgba(stride * height);
    for (int pass = 0; pass < passes; ++pass) {
      for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, rgba.data() + stride * y, nullptr);
      }
    }
    for (png_uint_32 y = 0; y < height; ++y) {
      CompositeOntoWhite(rgba.data() + stride * y, out.Row(static_cast<int>(y)),
                         static_cast<int>(width));
    }
  }
  png_read_end(png, nullptr);
}

} // namespace lumora

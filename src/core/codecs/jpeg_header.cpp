// Walking a JPEG file's marker segments (see the header).
#include "codecs/jpeg_header.h"

#include "common/errors.h"

#include <optional>
#include <string>

namespace lumora {

namespace {

constexpr unsigned char kStartOfScan = 0xDA;

// Frame-header markers whose coding DCTDecode handles: baseline, extended and progressive
// Huffman (SOF0, SOF1, SOF2). The other SOF markers are lossless, hierarchical or arithmetic.
bool IsSupportedFrame(unsigned char marker) {
  return marker >= 0xC0 && marker <= 0xC2;
}

bool IsOtherFrame(unsigned char marker) {
  return marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

[[noreturn]] void Truncated() {
  throw LumoraError("Damaged JPEG file: truncated header");
}

// The frame header's picture, refused where a PDF reader could not show it.
JpegInfo FrameInfo(const unsigned char *header, std::size_t length) {
  if (length < 6) {
    throw LumoraError("Damaged JPEG file: bad frame header");
  }
  const int precision = header[0];
  JpegInfo info;
  info.height = (header[1] << 8) | header[2];
  info.width = (header[3] << 8) | header[4];
  info.components = header[5];
  if (precision != 8) {
    throw LumoraError("Unsupported JPEG file: " + std::to_string(precision) + "-bit samples");
  }
  if (info.width == 0 || info.height == 0) {
    throw LumoraError("Unsupported JPEG file: no picture size in the frame header");
  }
  if (info.components != 1 && info.components != 3) {
    throw LumoraError("Unsupported JPEG file: " + std::to_string(info.components) +
                      " colour components");
  }
  return info;
}

} // namespace

void WalkJpegSegments(const unsigned char *data, std::size_t size,
                      const std::function<bool(unsigned char marker, const unsigned char *content,
                                               std::size_t length)> &visit) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
    throw LumoraError("Not a JPEG file");
  }
  std::size_t pos = 2;
  while (true) {
    if (pos >= size || data[pos] != 0xFF) {
      Truncated();
    }
    while (pos < size && data[pos] == 0xFF) { // fill bytes may precede a marker
      ++pos;
    }
    if (pos >= size) {
      Truncated();
    }
    const unsigned char marker = data[pos++];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // markers without a segment
      continue;
    }
    if (marker == 0xD9 || marker == 0x00 || marker == 0xD8) {
      throw LumoraError("Damaged JPEG file: no picture data");
    }
    if (size - pos < 2) {
      Truncated();
    }
    const std::size_t length = (std::size_t{data[pos]} << 8) | data[pos + 1];
    if (length < 2 || size - pos < length) {
      Truncated();
    }
    if (marker == kStartOfScan || !visit(marker, data + pos + 2, length - 2)) {
      return;
    }
    pos += length;
  }
}

JpegInfo ReadJpegInfo(const unsigned char *data, std::size_t size) {
  // The walk goes on past the frame header to the start of the scan, so that a file cut short in
  // its tables is refused here rather than shown as a broken picture.
  std::optional<JpegInfo> frame;
  WalkJpegSegments(
      data, size, [&](unsigned char marker, const unsigned char *content, std::size_t length) {
        if (IsSupportedFrame(marker)) {
          if (frame) {
            throw LumoraError("Damaged JPEG file: bad frame header");
          }
          frame = FrameInfo(content, length);
        } else if (IsOtherFrame(marker)) {
          throw LumoraError("Unsupported JPEG file: lossless, hierarchical or arithmetic coding");
        }
        return true;
      });
  if (!frame) {
    throw LumoraError("Damaged JPEG file: no frame header");
  }
  return *frame;
}

} // namespace lumora

// A picture in memory: 8-bit red, green, blue per pixel, rows top to bottom, no padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumora {

// The largest picture ever held whole in memory (about 268 megapixels, 805 MB as RGB): a
// decode into a whole picture, and the formats and steps that need one, refuse more with an
// error instead of exhausting memory. Pictures that stream row by row are not bound by it.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

// Grows `buffer` to hold `size` bytes. A large buffer is first reserved and marked for huge
// pages: filling 36 MB of fresh 4 KB pages costs about as much as decoding a 12 MP JPEG, with
// huge pages a tenth of that.
void GrowBuffer(std::vector<std::uint8_t> &buffer, std::size_t size);

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels; // width * height * 3 bytes

  // Sets the size; keeps the buffer's capacity so that a reused image does not reallocate.
  void Resize(int w, int h) {
    width = w;
    height = h;
    GrowBuffer(pixels, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  }
  std::uint8_t *Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width * 3; }
  const std::uint8_t *Row(int y) const {
    return pixels.data() + static_cast<std::size_t>(y) * width * 3;
  }
};

} // namespace lumora

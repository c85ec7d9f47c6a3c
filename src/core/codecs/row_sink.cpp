// The whole-picture limit and the sink that keeps a picture whole.
#include "codecs/row_sink.h"

#include "common/errors.h"

#include <cstring>

namespace lumora {

// Throws for a picture over the pixel limit, and copies bands of rows into an image sized in
// Begin, which must therefore run before Rows.
void CheckWholePicture(const std::string &what, std::uint64_t width, std::uint64_t height) {
  if (width * height > kWholePictureLimit) {
    throw LumoraError(what + " is too large (" + std::to_string(width) + " by " +
                      std::to_string(height) + " pixels) to be held whole: the limit is " +
                      std::to_string(kWholePictureLimit / 1000000) + " megapixels");
  }
}

PixelSize ImageSink::Needed(int width, int height) {
  CheckWholePicture(what_, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
  return {width, height};
}

void ImageSink::Begin(int width, int height, const EmbeddedProfile & /*profile*/) {
  CheckWholePicture(what_, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
  image_.Resize(width, height);
  // Starts again at the top row, so a second Begin does not continue below the earlier picture.
  next_ = 0;
}

void ImageSink::Rows(std::uint8_t *rows, int count, std::size_t stride) {
  const std::size_t rowBytes = static_cast<std::size_t>(image_.width) * 3;
  // next_ carries over from band to band; rows beyond the image's height are dropped, not written
  // past its end.
  for (int i = 0; i < count && next_ < image_.height; ++i, ++next_) {
    // Padding stays behind: at width 5 and stride 16, 15 bytes are copied.
    std::memcpy(image_.Row(next_), rows + stride * static_cast<std::size_t>(i), rowBytes);
  }
}

} // namespace lumora

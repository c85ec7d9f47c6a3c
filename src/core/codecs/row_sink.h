// Decoders hand a picture on in bands of rows, top to bottom, to a RowSink: the picture never has
// to exist whole unless the sink keeps it. ImageSink is the sink that does.
#pragma once

#include "codecs/colour_profile.h"
#include "codecs/exif_orientation.h"
#include "common/rgb_image.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumora {

struct PixelSize {
  int width = 0;
  int height = 0;
};

// Largest side any decoder accepts (a JPEG's own limit; a PNG or BMP may state more, but the
// rows of such a picture would be larger than anything worth converting).
inline constexpr int kMaxSide = 65500;

class RowSink {
public:
  virtual ~RowSink() = default;
  // Asked once the header is read, with the picture's own size: the smallest size the sink can
  // use. A decoder that can reduce while decoding (JPEG) may then deliver any size between that
  // and the full size; the others deliver the full size. The default is the full size.
  virtual PixelSize Needed(int width, int height) { return {width, height}; }
  // Whether the sink turns pictures upright. A decoder that knows the picture's camera
  // orientation (a JPEG's Exif tag) then reads it and calls Orient before Needed; a sink that
  // is never told keeps the picture as stored. The rows always come as stored.
  virtual bool WantsOrientation() const { return false; }
  virtual void Orient(Orientation orientation) { (void)orientation; }
  // Called once before the first row, with the size of the rows to come (the full size, or a
  // reduced size chosen from Needed) and the picture's embedded profile, as far as asked for.
  virtual void Begin(int width, int height, const EmbeddedProfile &profile) = 0;
  // `count` rows of width * 3 bytes of RGB, `stride` bytes apart, following the rows given
  // before. The sink may change them (the decoder does not read them again).
  virtual void Rows(std::uint8_t *rows, int count, std::size_t stride) = 0;
  // After the last row.
  virtual void End() {}
};

// The largest buffer of a whole picture that is ever made, in pixels (about 268 megapixels, 805 MB
// as RGB): for a format that must be decoded whole (a progressive JPEG, an interlaced PNG, a BMP
// compressed by runs) and for the 256-colour palette, which is chosen from the whole picture.
inline constexpr std::uint64_t kWholePictureLimit = kMaxPixels;

// Refuses a whole-picture buffer of width x height above kWholePictureLimit, with a reason that
// names the limit; `what` names the picture ("The JPEG picture", "The progressive JPEG picture").
void CheckWholePicture(const std::string &what, std::uint64_t width, std::uint64_t height);

// Keeps the rows in an RgbImage: the whole picture, at the full size. Refuses pictures above
// kWholePictureLimit as soon as the header is read (in Needed, and again in Begin for decoders
// that do not ask), before any pixel memory is taken.
class ImageSink : public RowSink {
public:
  explicit ImageSink(RgbImage &image, std::string what = "The picture")
      : image_(image), what_(std::move(what)) {}
  PixelSize Needed(int width, int height) override;
  void Begin(int width, int height, const EmbeddedProfile &profile) override;
  void Rows(std::uint8_t *rows, int count, std::size_t stride) override;

private:
  RgbImage &image_;
  std::string what_;
  int next_ = 0;
};

} // namespace lumora

// The stages of one picture's pass from its decoded rows to its outputs (see ConvertPicture):
//  - the colour stage brings each row to the colour depth, and holds the picture whole where a
//    later step needs all of it (the 256-colour palette, a full-size output turned upright);
//  - the resample stage stretches the rows onto the fitted output and the picture book's copy,
//    and turns both upright once drawn;
//  - the encode stage converts the rows of a full-size output to sRGB and encodes them as they
//    come.
// The decoder (picture_decode.h) feeds them through a PictureFlow. Their buffers belong to the
// worker's PictureWorkspace, handed in; none is kept per thread.
#pragma once

#include "codecs/jpeg_codec.h"
#include "codecs/row_sink.h"
#include "picture/picture.h"

#include <cstddef>
#include <cstdint>

namespace lumora {

class ColourStage {
public:
  // The picture, when held whole, goes into `whole`.
  ColourStage(ColourDepth depth, WorkBitmap &whole) : depth_(depth), whole_(whole) {}

  // With `turnWhole`, a full-size output is turned upright and the picture is held whole for
  // it. Refuses a picture to be held whole above kWholePictureLimit.
  void Begin(int width, int height, bool turnWhole);
  // Brings the rows to the colour depth in place. False when they were taken into the whole
  // picture instead of going on to the next stages.
  bool Rows(std::uint8_t *rows, int count, std::size_t stride);
  bool HoldsWhole() const { return holdWhole_; }
  // The whole picture brought to its palette, when it was held for that.
  void End();

private:
  const ColourDepth depth_;
  WorkBitmap &whole_;
  int width_ = 0;
  int height_ = 0;
  int kept_ = 0;
  bool holdWhole_ = false;
};

class ResampleStage {
public:
  // `output` is drawn for a plan with an output box, `copy` for a plan with a copy frame. The
  // stretches are the worker's, reused from picture to picture.
  ResampleStage(const PicturePlan &plan, RowResampler &outputStretch, RowResampler &copyStretch,
                JpegPicture &output, JpegPicture &copy)
      : plan_(plan), outputStretch_(outputStretch), copyStretch_(copyStretch), output_(output),
        copy_(copy) {}

  // The sizes the outputs of a width x height stored picture are fitted to, upright as
  // `orientation` asks, and the smallest decoded size that still gives them (see Needed).
  PixelSize Fit(int width, int height, Orientation orientation);
  // Starts the stretches of the rows of a picture decoded at width x height. At full size only
  // the copy is drawn here.
  void Begin(int width, int height);
  void Rows(const std::uint8_t *rows, int count, std::size_t stride);
  // Checks that every row came and turns what was drawn upright, through `spare`.
  void End(RgbImage &spare);

private:
  // Starts a stretch onto `size`; a size of 0 (which FitSize does not give) leaves the picture
  // empty, and encoding it fails later.
  bool Start(RowResampler &stretch, JpegPicture &picture, FittedSize size, int width,
             int height) const;

  const PicturePlan &plan_;
  RowResampler &outputStretch_;
  RowResampler &copyStretch_;
  JpegPicture &output_;
  JpegPicture &copy_;
  FittedSize outputSize_;
  FittedSize copySize_;
  Orientation orientation_ = Orientation::AsStored;
  bool drawOutput_ = false;
  bool drawCopy_ = false;
};

class EncodeStage {
public:
  explicit EncodeStage(const SrgbConversion &toSrgb) : toSrgb_(toSrgb) {}

  // Starts the JPEG of the upright picture into `encoded`.
  void Begin(int width, int height, Orientation orientation, int quality,
             std::vector<unsigned char> &encoded);
  // Stored rows, converted to sRGB in place, then encoded: only for a picture kept as stored.
  void Rows(std::uint8_t *rows, int count, std::size_t stride);
  // The whole stored picture converted to sRGB in place.
  void ConvertWhole(RgbImage &stored) const;
  // The whole stored picture, already converted, encoded upright in bands of gathered rows.
  void EncodeUpright(const RgbImage &stored, Orientation orientation);
  void End() { encoder_.Finish(); }

private:
  const SrgbConversion &toSrgb_;
  int width_ = 0;
  // Per picture, not per worker: a picture that fails leaves its encoder started, and the next
  // picture starts afresh.
  JpegRowEncoder encoder_;
};

// The rows of one picture on their way through the stages to its outputs (see ConvertPicture).
class PictureFlow : public RowSink {
public:
  PictureFlow(const PicturePlan &plan, PictureWorkspace &workspace, JpegPicture &output,
              JpegPicture &copy);

  bool WantsOrientation() const override { return plan_.upright; }
  void Orient(Orientation orientation) override { orientation_ = orientation; }
  PixelSize Needed(int width, int height) override;
  void Begin(int width, int height, const EmbeddedProfile &profile) override;
  void Rows(std::uint8_t *rows, int count, std::size_t stride) override;
  void End() override;

private:
  void Deliver(std::uint8_t *rows, int count, std::size_t stride);
  void DeliverWhole();

  const PicturePlan &plan_;
  PictureWorkspace &workspace_;
  std::vector<unsigned char> &encoded_;             // the full-size output's bytes
  const bool fullSize_;                             // the output at full size, encoded in the pass
  Orientation orientation_ = Orientation::AsStored; // as the decoder found it, when asked
  ColourStage colour_;
  ResampleStage resample_;
  EncodeStage encode_;
};

} // namespace lumora

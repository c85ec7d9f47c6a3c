// The stages of a picture's pass and the flow through them (see the header).
#include "picture/picture_stages.h"

#include "picture/colour_reduction.h"
#include "picture/upright.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumora {

// ---- ColourStage ----

void ColourStage::Begin(int width, int height, bool turnWhole) {
  width_ = width;
  height_ = height;
  if (depth_ == ColourDepth::Hundreds) {
    CheckWholePicture("The picture to be brought to 256 colours", width, height);
  } else if (turnWhole) {
    CheckWholePicture("The picture to be turned upright at full size", width, height);
  }
  holdWhole_ = depth_ == ColourDepth::Hundreds || turnWhole;
  if (holdWhole_) {
    whole_.Resize(width, height);
    kept_ = 0;
  }
}

bool ColourStage::Rows(std::uint8_t *rows, int count, std::size_t stride) {
  if (depth_ == ColourDepth::Thousands) {
    for (int i = 0; i < count; ++i) {
      ReduceRowTo565(rows + stride * static_cast<std::size_t>(i), width_);
    }
  }
  if (!holdWhole_) {
    return true;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
  for (int i = 0; i < count && kept_ < height_; ++i) {
    std::memcpy(whole_.Row(kept_++), rows + stride * static_cast<std::size_t>(i), rowBytes);
  }
  return false;
}

void ColourStage::End() {
  if (holdWhole_ && depth_ == ColourDepth::Hundreds) {
    ReduceToPalette(whole_, 256);
  }
}

// ---- ResampleStage ----

namespace {

// The fit of the upright picture into the box, as the size the stored picture is stretched to:
// sides exchanged where turning exchanges them. The stretched picture is turned at the end, so
// only a picture of the fitted size is ever turned.
FittedSize StoredFit(int width, int height, int longLimit, int shortLimit,
                     Orientation orientation) {
  const UprightSize upright = UprightSizeOf(width, height, orientation);
  const FittedSize fit = FitSize(upright.width, upright.height, longLimit, shortLimit);
  return SwapsSides(orientation) ? FittedSize{fit.height, fit.width} : fit;
}

} // namespace

PixelSize ResampleStage::Fit(int width, int height, Orientation orientation) {
  orientation_ = orientation;
  PixelSize needed{width, height};
  if (plan_.outputLong > 0) {
    outputSize_ = StoredFit(width, height, plan_.outputLong, plan_.outputShort, orientation);
    needed = {outputSize_.width, outputSize_.height};
  }
  if (plan_.copyLong > 0) {
    copySize_ = StoredFit(width, height, plan_.copyLong, plan_.copyShort, orientation);
    needed.width = std::max(needed.width, copySize_.width);
    needed.height = std::max(needed.height, copySize_.height);
  }
  // Twice the fitted size: libjpeg's reduced inverse DCTs are no exact area average, and from
  // twice the size the stretch's own averaging keeps the outputs within a level of those
  // drawn from the full-size picture (a JPEG reduced to exactly the fitted size differs by
  // more than that once written).
  needed.width = static_cast<int>(std::min<std::int64_t>(width, std::int64_t{2} * needed.width));
  needed.height = static_cast<int>(std::min<std::int64_t>(height, std::int64_t{2} * needed.height));
  return needed;
}

bool ResampleStage::Start(RowResampler &stretch, JpegPicture &picture, FittedSize size, int width,
                          int height) const {
  picture.quality = plan_.quality;
  if (size.width <= 0 || size.height <= 0) {
    picture.Resize(std::max(0, size.width), std::max(0, size.height));
    return false;
  }
  stretch.Start(width, height, picture, size.width, size.height);
  return true;
}

void ResampleStage::Begin(int width, int height) {
  drawOutput_ = plan_.outputLong > 0 && Start(outputStretch_, output_, outputSize_, width, height);
  drawCopy_ = plan_.copyLong > 0 && Start(copyStretch_, copy_, copySize_, width, height);
}

void ResampleStage::Rows(const std::uint8_t *rows, int count, std::size_t stride) {
  if (drawOutput_) {
    outputStretch_.Rows(rows, count, stride);
  }
  if (drawCopy_) {
    copyStretch_.Rows(rows, count, stride);
  }
}

void ResampleStage::End(RgbImage &spare) {
  if (drawOutput_) {
    outputStretch_.Finish();
    TurnUpright(output_, orientation_, spare);
  }
  if (drawCopy_) {
    copyStretch_.Finish();
    TurnUpright(copy_, orientation_, spare);
  }
}

// ---- EncodeStage ----

void EncodeStage::Begin(int width, int height, Orientation orientation, int quality,
                        std::vector<unsigned char> &encoded) {
  width_ = width;
  const UprightSize upright = UprightSizeOf(width, height, orientation);
  encoder_.Start(upright.width, upright.height, quality, encoded);
}

void EncodeStage::Rows(std::uint8_t *rows, int count, std::size_t stride) {
  for (int i = 0; i < count; ++i) {
    toSrgb_.ApplyToRow(rows + stride * static_cast<std::size_t>(i), width_);
  }
  encoder_.Rows(rows, count, stride);
}

void EncodeStage::ConvertWhole(RgbImage &stored) const {
  for (int y = 0; y < stored.height; ++y) {
    toSrgb_.ApplyToRow(stored.Row(y), stored.width);
  }
}

void EncodeStage::EncodeUpright(const RgbImage &stored, Orientation orientation) {
  constexpr int kBandRows = 16;
  const UprightSize upright = UprightSizeOf(stored.width, stored.height, orientation);
  const std::size_t uprightStride = static_cast<std::size_t>(upright.width) * 3;
  std::vector<std::uint8_t> band(uprightStride * kBandRows);
  for (int y = 0; y < upright.height; y += kBandRows) {
    const int count = std::min(kBandRows, upright.height - y);
    UprightRows(stored, orientation, y, count, band.data());
    encoder_.Rows(band.data(), count, uprightStride);
  }
}

// ---- PictureFlow ----

PictureFlow::PictureFlow(const PicturePlan &plan, PictureWorkspace &workspace, JpegPicture &output,
                         JpegPicture &copy)
    : plan_(plan), workspace_(workspace), encoded_(output.encoded), fullSize_(plan.outputLong == 0),
      colour_(plan.depth, workspace.bitmap),
      resample_(plan, workspace.outputStretch, workspace.copyStretch, output, copy),
      encode_(workspace.bitmap.toSrgb) {}

PixelSize PictureFlow::Needed(int width, int height) {
  workspace_.bitmap.storedWidth = width; // for the photo log: the picture's own size
  workspace_.bitmap.storedHeight = height;
  return resample_.Fit(width, height, orientation_);
}

void PictureFlow::Begin(int width, int height, const EmbeddedProfile &profile) {
  WorkBitmap &bitmap = workspace_.bitmap;
  bitmap.toSrgb.Prepare(profile, &workspace_.conversions);
  // A full-size output turned upright is encoded from the whole picture, whose last stored row
  // may be its first upright one.
  colour_.Begin(width, height, fullSize_ && orientation_ != Orientation::AsStored);
  if (fullSize_) {
    encode_.Begin(width, height, orientation_, plan_.quality, encoded_);
  }
  resample_.Begin(width, height);
}

void PictureFlow::Rows(std::uint8_t *rows, int count, std::size_t stride) {
  if (colour_.Rows(rows, count, stride)) {
    Deliver(rows, count, stride);
  }
}

void PictureFlow::End() {
  if (colour_.HoldsWhole()) {
    colour_.End();
    DeliverWhole();
  }
  if (fullSize_) {
    encode_.End();
  }
  resample_.End(workspace_.turnSpare);
  workspace_.bitmap.depth = plan_.depth;
}

// At full size the rows are converted once, for the encoder; the copy is drawn from converted
// rows. A fitted output and the copy are drawn from the rows as decoded.
void PictureFlow::Deliver(std::uint8_t *rows, int count, std::size_t stride) {
  if (fullSize_) {
    encode_.Rows(rows, count, stride);
  }
  resample_.Rows(rows, count, stride);
}

// The whole picture to the outputs. At full size turned upright, the copy's stretch takes the
// stored rows (converted, as above) and the encoder the upright rows, gathered in bands.
void PictureFlow::DeliverWhole() {
  WorkBitmap &whole = workspace_.bitmap;
  const std::size_t stride = static_cast<std::size_t>(whole.width) * 3;
  if (!fullSize_ || orientation_ == Orientation::AsStored) {
    Deliver(whole.pixels.data(), whole.height, stride);
    return;
  }
  encode_.ConvertWhole(whole);
  resample_.Rows(whole.pixels.data(), whole.height, stride);
  encode_.EncodeUpright(whole, orientation_);
}

} // namespace lumora

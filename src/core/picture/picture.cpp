// The picture operations of a conversion: load by extension, the one pass to the outputs,
// colour depth, fitting, stretching and JPEG writing.
#include "picture/picture.h"

#include "codecs/jpeg_codec.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "picture/colour_reduction.h"
#include "picture/picture_decode.h"
#include "picture/picture_stages.h"
#include "picture/resample.h"

#include <algorithm>
#include <cmath>

namespace lumora {

void LoadPicture(const std::string &path, WorkBitmap &bitmap, std::atomic<bool> *sourceRead) {
  ImageSink sink(bitmap);
  EmbeddedProfile profile;
  DecodePictureFile(path, bitmap, sink, profile, sourceRead);
  bitmap.toSrgb.Prepare(profile);
}

void ConvertPicture(const std::string &path, const PicturePlan &plan, PictureWorkspace &workspace,
                    JpegPicture &output, JpegPicture &copy, std::atomic<bool> *sourceRead) {
  output.encoded.clear();
  PictureFlow flow(plan, workspace, output, copy);
  EmbeddedProfile profile;
  DecodePictureFile(path, workspace.bitmap, flow, profile, sourceRead, plan.keepSourceDigest);
}

std::string PartTakenMark(const std::string &partTaken) {
  std::string mark = partTaken;
  if (!mark.empty() && mark[0] >= 'a' && mark[0] <= 'z') {
    mark[0] = static_cast<char>(mark[0] - 'a' + 'A');
  }
  return mark + ".";
}

void ReduceColours(WorkBitmap &bitmap, ColourDepth depth) {
  switch (depth) {
  case ColourDepth::Millions:
    break;
  case ColourDepth::Thousands:
    ReduceTo565(bitmap);
    break;
  case ColourDepth::Hundreds:
    ReduceToPalette(bitmap, 256);
    break;
  }
  bitmap.depth = depth;
}

FittedSize FitSize(int width, int height, int longLimit, int shortLimit) {
  if (longLimit <= 0 || shortLimit <= 0) {
    throw LumoraError("The size limits must be positive");
  }
  if (width <= 0 || height <= 0) {
    return {};
  }
  const double r1 = static_cast<double>(std::max(width, height)) / longLimit;
  const double r2 = static_cast<double>(std::min(width, height)) / shortLimit;
  const double ratio = r1 > r2 ? r1 : r2;
  // nearbyint in the default rounding mode rounds halves to the even neighbour. Each result is
  // at most the larger limit, so it fits an int. A side that would round to 0 keeps 1 pixel: the
  // picture is a line then, not nothing.
  return {std::max(1, static_cast<int>(std::nearbyint(width / ratio))),
          std::max(1, static_cast<int>(std::nearbyint(height / ratio)))};
}

void RenderJpeg(const RgbImage &bitmap, JpegPicture &picture, int nw, int nh, int quality) {
  if (nw < 0 || nh < 0) {
    throw LumoraError("Invalid picture size");
  }
  picture.quality = quality;
  if (nw == 0 || nh == 0) {
    picture.Resize(nw, nh); // nothing to draw; writing it fails
    return;
  }
  ResampleImage(bitmap, picture, nw, nh);
}

void SaveJpeg(JpegPicture &picture, const std::string &path) {
  if (picture.width <= 0 || picture.height <= 0) {
    throw LumoraError("Cannot write an empty picture: " + path);
  }
  EncodePicture(picture);
  WriteEncoded(picture, path);
}

void EncodePicture(JpegPicture &picture) {
  picture.encoded.clear(); // a failure leaves nothing that WriteEncoded would write
  if (picture.width <= 0 || picture.height <= 0) {
    throw LumoraError("Cannot encode an empty picture");
  }
  EncodeJpeg(picture, picture.quality, picture.encoded);
}

WrittenFile WriteEncoded(const JpegPicture &picture, const std::string &path, bool keepDigest) {
  if (picture.encoded.empty()) {
    throw LumoraError("Nothing encoded to write: " + path);
  }
  OutputFile file(path, keepDigest);
  file.Write(picture.encoded.data(), picture.encoded.size());
  return file.Commit();
}

} // namespace lumora

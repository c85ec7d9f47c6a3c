// ConvertPicture, the one pass from the file's rows to the outputs, against the whole-picture
// steps it replaces: LoadPicture, ReduceColours, RenderJpeg, the conversion to sRGB and EncodeJpeg.
// Where nothing is reduced on load the results are the same to the byte.
#include "picture/picture.h"

#include "codecs/jpeg_codec.h"
#include "codecs/row_sink.h"
#include "common/errors.h"
#include "picture/upright.h"
#include "support/icc_fixtures.h"
#include "support/jpeg_fixtures.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace lumora {
namespace {

using testing::Bytes;
using testing::TempFolder;

// Many colours with some grain, so that the 256-colour palette has to choose.
RgbImage GrainyImage(int width, int height) {
  RgbImage image = testing::ColourfulImage(width, height);
  std::uint32_t state = 2463534242u;
  for (std::uint8_t &v : image.pixels) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    v = static_cast<std::uint8_t>(std::clamp(int{v} + static_cast<int>(state % 21) - 10, 0, 255));
  }
  return image;
}

void Write(const std::string &path, const Bytes &bytes) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

// The picture as a file of each format, with a wide-gamut profile, so that every output is
// converted to sRGB on the way.
std::vector<std::string> PictureFiles(const TempFolder &folder, int width, int height) {
  const RgbImage image = GrainyImage(width, height);
  const Bytes icc = testing::AdobeRgbProfile();
  const std::string stem = folder / (std::to_string(width) + "x" + std::to_string(height));
  Write(stem + ".jpg", testing::JpegWithProfile(image, icc));
  Write(stem + ".png", testing::PngWithProfile(image, icc));
  Write(stem + ".bmp", testing::BmpWithProfile(image, icc));
  return {stem + ".jpg", stem + ".png", stem + ".bmp"};
}

struct Outputs {
  Bytes fullSize; // the full-size output's file bytes
  RgbImage output;
  RgbImage copy;
};

// The whole-picture steps: decode whole, reduce, turn as `orientation` asks, then draw, convert
// and encode each output.
Outputs WholePicture(const std::string &path, const PicturePlan &plan,
                     Orientation orientation = Orientation::AsStored) {
  WorkBitmap bitmap;
  LoadPicture(path, bitmap);
  ReduceColours(bitmap, plan.depth);
  RgbImage spare;
  TurnUpright(bitmap, orientation, spare);
  Outputs o;
  JpegPicture picture;
  if (plan.outputLong == 0) {
    bitmap.toSrgb.Apply(bitmap);
    bitmap.toSrgb.Reset();
    EncodeJpeg(bitmap, plan.quality, o.fullSize);
  } else {
    const FittedSize size = FitSize(bitmap.width, bitmap.height, plan.outputLong, plan.outputShort);
    RenderJpeg(bitmap, picture, size.width, size.height, plan.quality);
    bitmap.toSrgb.Apply(picture);
    o.output = picture;
  }
  if (plan.copyLong > 0) {
    const FittedSize size = FitSize(bitmap.width, bitmap.height, plan.copyLong, plan.copyShort);
    RenderJpeg(bitmap, picture, size.width, size.height, plan.quality);
    bitmap.toSrgb.Apply(picture);
    o.copy = picture;
  }
  return o;
}

Outputs OnePass(const std::string &path, const PicturePlan &plan) {
  PictureWorkspace workspace;
  const WorkBitmap &bitmap = workspace.bitmap;
  JpegPicture output;
  JpegPicture copy;
  ConvertPicture(path, plan, workspace, output, copy);
  EXPECT_EQ(bitmap.depth, plan.depth);
  Outputs o;
  if (plan.outputLong == 0) {
    o.fullSize = output.encoded;
  } else {
    bitmap.toSrgb.Apply(output);
    o.output = output;
    EXPECT_EQ(output.quality, plan.quality);
  }
  if (plan.copyLong > 0) {
    if (plan.outputLong > 0) {
      bitmap.toSrgb.Apply(copy);
    }
    o.copy = copy;
  }
  return o;
}

struct FlowCase {
  int width, height; // heights that do not divide into the decoders' bands of 16 rows
  ColourDepth depth;
};

class FlowSizes : public ::testing::TestWithParam<FlowCase> {};

INSTANTIATE_TEST_SUITE_P(Sizes, FlowSizes,
                         ::testing::Values(FlowCase{61, 45, ColourDepth::Millions},
                                           FlowCase{37, 131, ColourDepth::Thousands},
                                           FlowCase{200, 17, ColourDepth::Hundreds},
                                           FlowCase{90, 33, ColourDepth::Hundreds},
                                           FlowCase{16, 2, ColourDepth::Thousands}));

// At full size every format's output is the very file the whole-picture steps write, and the
// book's copy is drawn from the same converted pixels.
TEST_P(FlowSizes, FullSizeOutputAndCopyAreTheSameBytes) {
  const FlowCase c = GetParam();
  TempFolder folder;
  PicturePlan plan;
  plan.depth = c.depth;
  plan.quality = 85;
  plan.copyLong = 24;
  plan.copyShort = 18;
  for (const std::string &path : PictureFiles(folder, c.width, c.height)) {
    const Outputs whole = WholePicture(path, plan);
    const Outputs pass = OnePass(path, plan);
    EXPECT_FALSE(pass.fullSize.empty()) << path;
    EXPECT_EQ(pass.fullSize, whole.fullSize) << path;
    EXPECT_EQ(pass.copy.width, whole.copy.width) << path;
    EXPECT_EQ(pass.copy.pixels, whole.copy.pixels) << path;
  }
}

// PNG and BMP are never reduced on load: their fitted outputs and copies (reduced and enlarged)
// are the same pixels as well.
TEST_P(FlowSizes, FittedOutputsOfPngAndBmpAreTheSamePixels) {
  const FlowCase c = GetParam();
  TempFolder folder;
  for (const auto &[outputLong, outputShort] : {std::pair{40, 30}, std::pair{640, 480}}) {
    PicturePlan plan;
    plan.depth = c.depth;
    plan.outputLong = outputLong;
    plan.outputShort = outputShort;
    plan.copyLong = 20;
    plan.copyShort = 15;
    const std::vector<std::string> files = PictureFiles(folder, c.width, c.height);
    for (const std::string &path : {files[1], files[2]}) {
      const Outputs whole = WholePicture(path, plan);
      const Outputs pass = OnePass(path, plan);
      EXPECT_EQ(pass.output.width, whole.output.width) << path;
      EXPECT_EQ(pass.output.height, whole.output.height) << path;
      EXPECT_EQ(pass.output.pixels, whole.output.pixels) << path << " to " << outputLong;
      EXPECT_EQ(pass.copy.pixels, whole.copy.pixels) << path << " to " << outputLong;
    }
  }
}

// A JPEG that is only reduced is decoded at a smaller scale: the output has the size fitted to
// the picture's own size, and stays close to the whole decode's.
TEST(ConvertPicture, ReducedJpegKeepsItsFittedSizeAndStaysClose) {
  TempFolder folder;
  const std::string path = PictureFiles(folder, 403, 301)[0];
  PicturePlan plan;
  plan.outputLong = 100;
  plan.outputShort = 75;
  plan.copyLong = 60;
  plan.copyShort = 42;
  const Outputs whole = WholePicture(path, plan);
  const Outputs pass = OnePass(path, plan);
  ASSERT_EQ(pass.output.width, 100);
  ASSERT_EQ(pass.output.height, 75);
  ASSERT_EQ(pass.copy.width, whole.copy.width);
  ASSERT_EQ(pass.copy.height, whole.copy.height);
  EXPECT_LE(testing::MeanDifference(pass.output, whole.output), 2.0);
  EXPECT_LE(testing::MeanDifference(pass.copy, whole.copy), 2.0);
}

// A picture of an extreme shape gives outputs one pixel high, the same as the whole picture's.
TEST(ConvertPicture, ExtremeShapeGivesOnePixelStrips) {
  TempFolder folder;
  const std::string path = folder / "thin.png";
  Write(path, testing::PngWithProfile(GrainyImage(3000, 2), {}));
  PicturePlan plan;
  plan.outputLong = 640;
  plan.outputShort = 480;
  plan.copyLong = 754;
  plan.copyShort = 530;
  const Outputs whole = WholePicture(path, plan);
  const Outputs pass = OnePass(path, plan);
  EXPECT_EQ(pass.output.width, 640);
  EXPECT_EQ(pass.output.height, 1);
  EXPECT_EQ(pass.output.pixels, whole.output.pixels);
  EXPECT_EQ(pass.copy.width, 754);
  EXPECT_EQ(pass.copy.height, 1);
  EXPECT_EQ(pass.copy.pixels, whole.copy.pixels);
}

// Turned upright, the one pass gives what the whole-picture steps give for the picture turned
// first, in every orientation and colour depth: at full size the very same file; fitted, the
// same size and the same pixels within rounding (the stretch runs along the stored rows, which
// are the upright columns where the turn exchanges the sides).
TEST(ConvertPicture, UprightOutputsAreThoseOfThePictureTurnedFirst) {
  TempFolder folder;
  const Bytes jpeg = testing::JpegWithProfile(GrainyImage(61, 45), testing::AdobeRgbProfile());
  for (int value = 1; value <= 8; ++value) {
    const std::string path = folder / ("turned-" + std::to_string(value) + ".jpg");
    const std::string tagged =
        testing::WithSegments(std::string(jpeg.begin(), jpeg.end()),
                              testing::App1Segment(testing::ExifContent(value, value % 2 == 0)));
    Write(path, Bytes(tagged.begin(), tagged.end()));
    for (const ColourDepth depth :
         {ColourDepth::Millions, ColourDepth::Thousands, ColourDepth::Hundreds}) {
      for (const bool fullSize : {true, false}) {
        SCOPED_TRACE("orientation " + std::to_string(value) + ", depth " +
                     std::to_string(static_cast<int>(depth)) + (fullSize ? ", full size" : ""));
        PicturePlan plan;
        plan.depth = depth;
        plan.outputLong = fullSize ? 0 : 40;
        plan.outputShort = fullSize ? 0 : 30;
        plan.copyLong = 50;
        plan.copyShort = 36;
        plan.upright = true;
        const Outputs whole = WholePicture(path, plan, static_cast<Orientation>(value));
        const Outputs pass = OnePass(path, plan);
        if (fullSize) {
          EXPECT_EQ(pass.fullSize, whole.fullSize);
        } else {
          ASSERT_EQ(pass.output.width, whole.output.width);
          ASSERT_EQ(pass.output.height, whole.output.height);
          EXPECT_LE(testing::MeanDifference(pass.output, whole.output), 0.5);
        }
        ASSERT_EQ(pass.copy.width, whole.copy.width);
        ASSERT_EQ(pass.copy.height, whole.copy.height);
        EXPECT_LE(testing::MeanDifference(pass.copy, whole.copy), 0.5);
      }
    }
  }
}

// Without `upright` the tag is not read: the outputs are those of the picture as stored.
TEST(ConvertPicture, WithoutUprightTheTagChangesNothing) {
  TempFolder folder;
  const Bytes jpeg = testing::JpegWithProfile(GrainyImage(61, 45), {});
  const std::string plain = folder / "plain.jpg";
  const std::string tagged = folder / "tagged.jpg";
  Write(plain, jpeg);
  const std::string withTag = testing::WithSegments(
      std::string(jpeg.begin(), jpeg.end()), testing::App1Segment(testing::ExifContent(6, true)));
  Write(tagged, Bytes(withTag.begin(), withTag.end()));
  for (const bool fullSize : {true, false}) {
    PicturePlan plan;
    plan.outputLong = fullSize ? 0 : 40;
    plan.outputShort = fullSize ? 0 : 30;
    plan.copyLong = 50;
    plan.copyShort = 36;
    const Outputs a = OnePass(plain, plan);
    const Outputs b = OnePass(tagged, plan);
    EXPECT_EQ(a.fullSize, b.fullSize);
    EXPECT_EQ(a.output.pixels, b.output.pixels);
    EXPECT_GT(b.copy.width, b.copy.height); // lying, as stored
    EXPECT_EQ(a.copy.pixels, b.copy.pixels);
  }
}

} // namespace
} // namespace lumora

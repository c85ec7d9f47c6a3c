// FitSize, the quarter turn, loading by extension and writing JPEG files.
#include "picture/picture.h"

#include "codecs/jpeg_codec.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "support/shell.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace lumora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// The tests only read below this folder. What they write goes into a TempFolder.
const fs::path kData = LUMORA_TESTDATA;

// ---- FitSize ----

struct FitCase {
  // The limits belong to the long and the short side, not to width and height, so the box turns
  // with the picture: 4000x3000 in 640/480 gives 640x480, and 3000x4000 gives 480x640. A square is
  // held by the short limit, hence 1000x1000 becomes 480x480.
  int w, h, longLimit, shortLimit, expectedW, expectedH;
};

class FitSizeTable : public ::testing::TestWithParam<FitCase> {};

// Both sides share the smaller of the two scales. For 4000x3000 in 754/530 the short side decides:
// 4000 * 530 / 3000 = 706.67, rounded to 707. Small pictures are enlarged too, as 500x100 becomes
// 640x128.
INSTANTIATE_TEST_SUITE_P(
    Worked, FitSizeTable,
    ::testing::Values(
        FitCase{4000, 3000, 640, 480, 640, 480}, FitCase{3000, 4000, 640, 480, 480, 640},
        FitCase{1920, 1080, 640, 480, 640, 360}, FitCase{1080, 1920, 640, 480, 360, 640},
        FitCase{1000, 1000, 640, 480, 480, 480}, FitCase{320, 240, 640, 480, 640, 480},
        FitCase{500, 100, 640, 480, 640, 128}, FitCase{4000, 3000, 754, 530, 707, 530},
        FitCase{3000, 4000, 754, 530, 530, 707}, FitCase{10000, 3, 640, 480, 640, 1},
        FitCase{3000, 4000, 800, 600, 600, 800}, FitCase{320, 240, 1024, 768, 1024, 768},
        // halves go to the even neighbour: 2.5 -> 2, 3.5 -> 4, 7.5 -> 8
        FitCase{8, 5, 4, 4, 4, 2}, FitCase{8, 7, 4, 4, 4, 4}, FitCase{4, 1, 10, 10, 10, 2},
        FitCase{4, 3, 10, 10, 10, 8},
        // a side that would round to 0 keeps 1 pixel, also in the book's frames
        FitCase{20000, 10, 640, 480, 640, 1}, FitCase{10, 20000, 640, 480, 1, 640},
        FitCase{20000, 10, 754, 530, 754, 1}, FitCase{10, 20000, 530, 236, 1, 530}));

TEST_P(FitSizeTable, GivesTheWorkedSize) {
  const FitCase c = GetParam();
  EXPECT_EQ(FitSize(c.w, c.h, c.longLimit, c.shortLimit), (FittedSize{c.expectedW, c.expectedH}));
}

// A zero limit is an error, while a picture with an empty side is not: it gives 0x0 without
// throwing.
TEST(FitSize, RejectsNonPositiveLimits) {
  EXPECT_THROW(FitSize(100, 100, 0, 480), LumoraError);
  EXPECT_EQ(FitSize(0, 100, 640, 480), (FittedSize{0, 0}));
}

// ---- LoadPicture ----

class LoadPictureTest : public ::testing::Test {
protected:
  // Storing a sample under a chosen name lets content and extension disagree. copy_file throws
  // when the target exists, so a test can use each name only once.
  std::string CopyAs(const fs::path &from, const std::string &name) {
    const std::string to = folder / name;
    fs::copy_file(from, to);
    return to;
  }
  // googletest builds a new fixture object for each test, so names such as a.jpg can return in
  // another test.
  TempFolder folder;
  const fs::path jpeg = kData / "jpeg" / "good" / "baseline-420.jpg";
  const fs::path png = kData / "pngsuite" / "basn2c08.png";
  const fs::path bmp = kData / "bmpsuite" / "g" / "rgb24.bmp";
};

// The extension alone picks the decoder, without a look at the content: PNG data named k.jpg must
// fail rather than load as PNG. The near misses .jp and .b must not match by prefix.
TEST_F(LoadPictureTest, DecoderFollowsTheExtensionInAnyCase) {
  const struct {
    const fs::path *source;
    const char *name;
    bool loads;
  } cases[] = {
      {&jpeg, "a.jpg", true},  {&jpeg, "b.JPG", true},        {&jpeg, "c.Jpg", true},
      {&png, "d.png", true},   {&png, "e.PNG", true},         {&bmp, "f.BMP", true},
      {&bmp, "g.bmp", true},   {&jpeg, "h.jp", false},        {&bmp, "i.b", false},
      {&jpeg, "j.jpeg", true}, {&png, "k.jpg", false},        {&jpeg, "l.png", false},
      {&png, "m.bmp", false},  {&jpeg, "noextension", false},
  };
  // One bitmap serves all cases, so a load must also work after an earlier one threw, as j.jpeg
  // does after i.b.
  WorkBitmap bitmap;
  for (const auto &c : cases) {
    const std::string path = CopyAs(*c.source, c.name);
    if (c.loads) {
      // Starting from another depth shows that LoadPicture itself sets Millions. Otherwise the
      // value left by the previous case would pass.
      bitmap.depth = ColourDepth::Hundreds;
      EXPECT_NO_THROW(LoadPicture(path, bitmap)) << c.name;
      EXPECT_GT(bitmap.width, 0) << c.name;
      // Rows are packed at three bytes a pixel without padding. The cast makes the product a
      // size_t before it can overflow an int.
      EXPECT_EQ(bitmap.pixels.size(), static_cast<std::size_t>(bitmap.width) * bitmap.height * 3);
      EXPECT_EQ(bitmap.depth, ColourDepth::Millions) << c.name;
    } else {
      EXPECT_THROW(LoadPicture(path, bitmap), LumoraError) << c.name;
    }
  }
}

TEST_F(LoadPictureTest, FoldersAndMissingFilesFail) {
  // The name has a valid extension, so the failure has to come from reading, not from choosing a
  // decoder.
  fs::create_directory(folder / "old.jpg");
  WorkBitmap bitmap;
  EXPECT_THROW(LoadPicture(folder / "old.jpg", bitmap), LumoraError);
  EXPECT_THROW(LoadPicture(folder / "missing.jpg", bitmap), LumoraError);
}

TEST_F(LoadPictureTest, OneBitmapTakesPicturesOfEverySize) {
  WorkBitmap bitmap;
  LoadPicture(CopyAs(jpeg, "a.jpg"), bitmap);
  // The width is noted here to compare with the third load, which must not keep anything of the
  // 32x32 picture in between.
  const int jpegWidth = bitmap.width;
  LoadPicture(CopyAs(png, "b.png"), bitmap);
  EXPECT_EQ(bitmap.width, 32);
  EXPECT_EQ(bitmap.pixels.size(), 32u * 32u * 3u);
  LoadPicture(CopyAs(jpeg, "c.jpg"), bitmap);
  EXPECT_EQ(bitmap.width, jpegWidth);
}

// ---- SaveJpeg ----

bool HaveExiftool() {
  return testing::CaptureShell("exiftool -ver", testing::StandardError::Dropped).exitCode == 0;
}

std::string CommandOutput(const std::string &command) {
  // The exit code is dropped, so empty text can mean either no matching tag or a failed command.
  return testing::CaptureShell(command, testing::StandardError::Dropped).output;
}

TEST(SaveJpeg, WritesAFreshJfifFileWithoutCameraTags) {
  TempFolder folder;
  WorkBitmap bitmap;
  LoadPicture((kData / "jpeg" / "orientation" / "orientation-6.jpg").string(), bitmap);
  JpegPicture picture;
  const FittedSize size = FitSize(bitmap.width, bitmap.height, 640, 480);
  RenderJpeg(bitmap, picture, size.width, size.height, 85);
  const std::string path = folder / "out.jpg";
  // A file already at the path must be replaced completely, not appended to or refused.
  testing::WriteBytes(path, "old content, replaced");
  SaveJpeg(picture, path);

  const std::string bytes = testing::ReadBytes(path);
  std::vector<unsigned char> data(bytes.begin(), bytes.end());
  RgbImage decoded;
  DecodeJpeg(data.data(), data.size(), decoded);
  EXPECT_EQ(decoded.width, size.width);
  EXPECT_EQ(decoded.height, size.height);
  EXPECT_EQ(fs::directory_iterator(folder.Path())->path().filename(), "out.jpg"); // no leftovers

  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  // GTEST_SKIP returns from the test, so the checks that need no outside tool stand above this
  // point.
  if (!HaveExiftool()) {
    GTEST_SKIP() << "exiftool is not installed";
  }
  const std::string quoted = testing::ShellQuote(path);
  // A version found here shows that exiftool can read the file, which gives the empty answer
  // expected next its meaning.
  EXPECT_NE(CommandOutput("exiftool -s3 -JFIFVersion " + quoted), "");
  // With -s3 exiftool prints bare values without tag names, so a file with none of these tags
  // gives no output at all.
  EXPECT_EQ(CommandOutput(
                "exiftool -s3 -EXIF:all -Orientation -Comment -XMP:all -ICC_Profile:all " + quoted),
            "");
}

TEST(SaveJpeg, QualityIsHandedToTheEncoder) {
  TempFolder folder;
  WorkBitmap bitmap;
  LoadPicture((kData / "jpeg" / "good" / "baseline-444.jpg").string(), bitmap);
  JpegPicture picture;
  std::uint64_t sizes[2] = {};
  const int qualities[2] = {70, 100};
  for (int i = 0; i < 2; ++i) {
    // Source, size and picture object are the same in both rounds, so only the quality can make
    // the second file larger.
    RenderJpeg(bitmap, picture, bitmap.width, bitmap.height, qualities[i]);
    SaveJpeg(picture, folder / ("q" + std::to_string(i) + ".jpg"));
    sizes[i] = *FileSize(folder / ("q" + std::to_string(i) + ".jpg"));
  }
  EXPECT_LT(sizes[0], sizes[1]);
}

TEST(SaveJpeg, FailuresLeaveNoFile) {
  TempFolder folder;
  JpegPicture picture;
  // The picture has real pixels, so the missing folder is the only reason for the failure below.
  picture.Resize(16, 16);
  EXPECT_THROW(SaveJpeg(picture, folder / "missing/out.jpg"), LumoraError);

  JpegPicture empty;
  // Rendering to height 0 is allowed and leaves a picture without pixels. It is SaveJpeg that must
  // refuse it.
  RenderJpeg(picture, empty, 640, 0, 90);
  EXPECT_THROW(SaveJpeg(empty, folder / "empty.jpg"), LumoraError);
  EXPECT_TRUE(fs::is_empty(folder.Path()));
}

} // namespace
} // namespace lumora

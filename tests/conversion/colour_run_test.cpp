// Colour profiles in a conversion run: profiled pictures come out in sRGB without a profile in
// any output, untagged and sRGB-tagged ones exactly as before, and an ignored profile is said.
#include "codecs/jpeg_codec.h"
#include "conversion/conversion_run.h"
#include "support/icc_fixtures.h"
#include "support/memory_log.h"
#include "support/shell.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace lumora {
namespace {

using testing::Bytes;
using testing::TempFolder;

class ReasonLog : public testing::MemoryLog {
public:
  void PictureProblem(const std::string &name, const std::string &reason) override {
    problems.emplace_back(name, reason);
  }
  std::vector<std::pair<std::string, std::string>> problems;
};

void Write(const std::string &path, const Bytes &bytes) {
  testing::WriteBytes(path, std::string(bytes.begin(), bytes.end()));
}

RgbImage DecodeFile(const std::string &path) {
  const std::string bytes = testing::ReadBytes(path);
  RgbImage image;
  DecodeJpeg(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), image);
  return image;
}

std::string ReadCommand(const std::string &command) {
  std::string text;
  if (FILE *pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      text.append(buffer, n);
    }
    pclose(pipe);
  }
  return text;
}

// True when the JPEG has an APP2 "ICC_PROFILE" marker before its first scan.
bool HasIccMarker(const std::string &jpeg) {
  for (std::size_t at = 2; at + 4 <= jpeg.size();) {
    const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
    if (marker == 0xDA) {
      return false;
    }
    if (marker == 0xE2 && jpeg.compare(at + 4, 11, "ICC_PROFILE") == 0) {
      return true;
    }
    at += 2 + ((static_cast<unsigned char>(jpeg[at + 2]) << 8) |
               static_cast<unsigned char>(jpeg[at + 3]));
  }
  return false;
}

TEST(ColourRun, ProfiledPicturesComeOutInSrgbWithoutProfile) {
  TempFolder folder;
  const RgbImage image = testing::ColourfulImage(640, 480);
  const Bytes adobe = testing::AdobeRgbProfile();
  const Bytes prophoto = testing::ProPhotoProfile();
  Bytes truncated(adobe.begin(), adobe.begin() + 300);
  Write(folder / "adobe.png", testing::PngWithProfile(image, adobe));
  Write(folder / "prophoto.png", testing::PngWithProfile(image, prophoto));
  Write(folder / "plain.png", testing::PngWithProfile(image, {}));
  Write(folder / "srgb.png", testing::PngWithProfile(image, testing::SrgbProfile()));
  Write(folder / "damaged.jpg", testing::JpegWithProfile(image, truncated));
  Write(folder / "undamaged.jpg", testing::JpegWithProfile(image, {}));

  ConversionOptions options;
  options.SourceFolder = folder.Path();
  options.reduceTo = ReduceTo::Size640x480;
  options.JpegQuality = 100;
  ReasonLog log;
  testing::FixedAnswer yes(true);
  const RunOutcome result = RunConversion(options, log, yes);
  ASSERT_EQ(result.done, 6);
  ASSERT_EQ(result.failed, 0);

  const std::string out = folder.Path() + "/" + OutputFolderName(folder.Path()) + "/";
  // Untagged, sRGB-tagged and ignored profiles: the outputs of the untagged path, byte for byte.
  EXPECT_EQ(testing::ReadBytes(out + "srgb_640x480.jpg"),
            testing::ReadBytes(out + "plain_640x480.jpg"));
  EXPECT_EQ(testing::ReadBytes(out + "damaged_640x480.jpg"),
            testing::ReadBytes(out + "undamaged_640x480.jpg"));
  // Wide-gamut pictures match LittleCMS's rendering of the source in sRGB.
  const std::pair<const char *, double> wide[] = {{"adobe", 2.0}, {"prophoto", 3.0}};
  for (const auto &[name, tolerance] : wide) {
    SCOPED_TRACE(name);
    const RgbImage expected =
        testing::ReferenceToSrgb(image, std::string(name) == "adobe" ? adobe : prophoto);
    EXPECT_LT(testing::MeanDifference(DecodeFile(out + name + "_640x480.jpg"), expected),
              tolerance);
  }
  // No output carries a profile (checked by exiftool too).
  for (const char *file : {"adobe_640x480.jpg", "prophoto_640x480.jpg"}) {
    EXPECT_FALSE(HasIccMarker(testing::ReadBytes(out + file))) << file;
    if (!testing::kLinuxReadersRun) {
      continue;
    }
    const std::string tags = ReadCommand("exiftool -a -G1 " + testing::ShellQuote(out + file));
    EXPECT_EQ(tags.find("ICC_Profile"), std::string::npos) << tags;
  }
  // Only the damaged profile is reported.
  ASSERT_EQ(log.problems.size(), 1U);
  EXPECT_EQ(log.problems[0].first, "damaged.jpg");
  EXPECT_EQ(log.problems[0].second, "colour profile ignored: truncated profile");
  // Its log line is marked, the window's only report of it; the picture itself is whole.
  std::vector<std::string> marked;
  std::copy_if(log.Lines().begin(), log.Lines().end(), std::back_inserter(marked),
               [](const std::string &line) { return line.find(" !!! ") != std::string::npos; });
  EXPECT_EQ(marked, std::vector<std::string>{"damaged.jpg !!! Warning. Colour profile ignored."});
  EXPECT_EQ(result.damaged, 0);
}

// At full size the picture is converted once and the book's copy is drawn from the converted
// pixels: the copy in the PDF shows the same colours, and carries no profile either.
TEST(ColourRun, BookCopyIsConvertedOnce) {
  TempFolder folder;
  const RgbImage image = testing::ColourfulImage(320, 240);
  const Bytes prophoto = testing::ProPhotoProfile();
  Write(folder / "p.png", testing::PngWithProfile(image, prophoto));
  ConversionOptions options;
  options.SourceFolder = folder.Path();
  options.reduceTo = ReduceTo::None;
  options.JpegQuality = 100;
  options.CreatePdf = true;
  options.PicturesPerPage = 4;
  ReasonLog log;
  testing::FixedAnswer yes(true);
  ASSERT_EQ(RunConversion(options, log, yes).done, 1);
  const std::string out = folder.Path() + "/" + OutputFolderName(folder.Path()) + "/";
  const RgbImage expected = testing::ReferenceToSrgb(image, prophoto);
  EXPECT_LT(testing::MeanDifference(DecodeFile(out + "p.jpg"), expected), 3.0);

  // The rest reads the book's copy back with poppler.
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  ReadCommand("pdfimages -j " + testing::ShellQuote(out + "Lumora.pdf") + " " +
              testing::ShellQuote(folder / "copy"));
  const std::string copyPath = folder / "copy-000.jpg";
  const RgbImage copy = DecodeFile(copyPath);
  ASSERT_GT(copy.width, 0);
  EXPECT_FALSE(HasIccMarker(testing::ReadBytes(copyPath)));
  // The copy is scaled; its mean colour is the converted picture's (converted twice, or not at
  // all, it would be far off).
  auto mean = [](const RgbImage &im) {
    double sum[3] = {0, 0, 0};
    for (std::size_t i = 0; i < im.pixels.size(); ++i) {
      sum[i % 3] += im.pixels[i];
    }
    const double n = static_cast<double>(im.pixels.size() / 3);
    return std::vector<double>{sum[0] / n, sum[1] / n, sum[2] / n};
  };
  const std::vector<double> got = mean(copy);
  const std::vector<double> want = mean(expected);
  const std::vector<double> unconverted = mean(image);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(got[c], want[c], 2.0) << c;
  }
  EXPECT_GT(std::abs(want[1] - unconverted[1]) + std::abs(want[2] - unconverted[2]), 6.0);
}

} // namespace
} // namespace lumora

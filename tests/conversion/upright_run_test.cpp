// Pictures turned upright in a conversion run: every orientation of the camera tag, at 640x480,
// at full size and in the picture book, compared with Pillow's ImageOps.exif_transpose of the
// source as the independent reader; and with the option off, the very files written before the
// option existed.
#include "codecs/jpeg_codec.h"
#include "conversion/conversion_run.h"
#include "pdfgen/picture_book.h"
#include "picture/picture.h"
#include "support/folder_names.h"
#include "support/jpeg_fixtures.h"
#include "support/memory_log.h"
#include "support/outcome.h"
#include "support/shell.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace lumora {
namespace {

using testing::CaptureShell;
using testing::FixedAnswer;
using testing::FolderNames;
using testing::MemoryLog;
using testing::ReadBytes;
using testing::ShellQuote;
using testing::StandardError;
using testing::TempFolder;
using testing::WriteBytes;

const std::string kOrientationData = std::string(LUMORA_TESTDATA) + "/jpeg/orientation/";

// Red rises to the right and green downwards, and a dark block lies near the top-left corner:
// no turn or mirror image of it looks like another.
RgbImage AsymmetricPicture(int width, int height) {
  RgbImage image;
  image.Resize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t *p = image.Row(y) + x * 3;
      const bool block = x >= width / 8 && x < width / 3 && y >= height / 8 && y < height / 2;
      p[0] = static_cast<std::uint8_t>(block ? 20 : 40 + x * 200 / width);
      p[1] = static_cast<std::uint8_t>(block ? 20 : 40 + y * 200 / height);
      p[2] = static_cast<std::uint8_t>(block ? 20 : 160);
    }
  }
  return image;
}

// The sources: the conformance pictures made with exiftool (big-endian Exif) as a1 .. a8, and
// the asymmetric picture with a little-endian Exif segment of our own as b1 .. b8.
void WriteSources(const std::string &folder) {
  std::vector<unsigned char> encoded;
  EncodeJpeg(AsymmetricPicture(240, 160), 92, encoded);
  const std::string jpeg(encoded.begin(), encoded.end());
  for (int value = 1; value <= 8; ++value) {
    const std::string n = std::to_string(value);
    std::filesystem::copy_file(kOrientationData + "orientation-" + n + ".jpg",
                               folder + "/a" + n + ".jpg");
    WriteBytes(
        folder + "/b" + n + ".jpg",
        testing::WithSegments(jpeg, testing::App1Segment(testing::ExifContent(value, true))));
  }
}

// For each output, Pillow's verdict: the output's size, the size the independent reader's
// upright picture (laid along the book's frame for a copy) has, the mean difference from it
// (scaled to the output's size), the smallest difference from any other turn or mirror image of
// the stored picture, and how many others there were: seven, or for a copy six where the quarter
// turn that lays it along its frame makes one of them the same as the upright picture.
constexpr const char *kCompareScript = R"PY(
import sys
from PIL import Image, ImageChops, ImageOps, ImageStat
T = Image.Transpose
TURNS = [None, T.FLIP_LEFT_RIGHT, T.ROTATE_180, T.FLIP_TOP_BOTTOM, T.TRANSPOSE, T.ROTATE_270,
         T.TRANSVERSE, T.ROTATE_90]

def lie_along(im, frame):
    # A book copy lies along its frame's long side, turned a quarter anticlockwise if need be.
    w, h = im.size
    if (frame == 'upright' and w > h) or (frame == 'lying' and w < h):
        return im.transpose(T.ROTATE_90)
    return im

def difference(im, out):
    shrink = im.size[0] >= out.size[0]
    im = im.resize(out.size, Image.Resampling.BOX if shrink else Image.Resampling.BILINEAR)
    return sum(ImageStat.Stat(ImageChops.difference(im, out)).mean) / 3

for line in open(sys.argv[1], encoding='utf-8'):
    source, output, frame = line.rstrip('\n').split('\t')
    out = Image.open(output).convert('RGB')
    with Image.open(source) as original:
        upright = ImageOps.exif_transpose(original).convert('RGB')
        stored = original.convert('RGB')
    expected = lie_along(upright, frame)
    others = []
    for turn in TURNS:
        candidate = lie_along(stored if turn is None else stored.transpose(turn), frame)
        if candidate.size == expected.size and ImageChops.difference(candidate, expected).getbbox() is None:
            continue
        others.append(difference(candidate, out))
    print('%d\t%d\t%d\t%d\t%.3f\t%.3f\t%d' % (out.size[0], out.size[1], expected.size[0],
          expected.size[1], difference(expected, out), min(others), len(others)))
)PY";

struct Verdict {
  int width = 0, height = 0;                 // the output
  int expectedWidth = 0, expectedHeight = 0; // Pillow's upright picture (along the frame)
  double difference = 0;
  double otherDifference = 0; // the closest of the others
  int others = 0;
};

// The Python that has Pillow (python3-pil); empty when none has.
std::string PillowPython() {
  for (const char *candidate : {"python3", "/usr/bin/python3"}) {
    if (CaptureShell(std::string(candidate) + " -c 'import PIL.ImageOps'", StandardError::Dropped)
            .exitCode == 0) {
      return candidate;
    }
  }
  return {};
}

struct Compared {
  std::string source;
  std::string output;
  std::string frame; // "output", or the book's frame: "upright" or "lying"
};

std::vector<Verdict> AskPillow(const std::string &python, const std::vector<Compared> &pairs,
                               const TempFolder &scratch) {
  const std::string script = scratch / "compare.py";
  const std::string list = scratch / "pairs.tsv";
  WriteBytes(script, kCompareScript);
  std::string lines;
  for (const Compared &c : pairs) {
    lines += c.source + "\t" + c.output + "\t" + c.frame + "\n";
  }
  WriteBytes(list, lines);
  const testing::ShellResult run = CaptureShell(
      python + " " + ShellQuote(script) + " " + ShellQuote(list), StandardError::Merged);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::vector<Verdict> verdicts;
  std::istringstream in(run.output);
  Verdict v;
  while (in >> v.width >> v.height >> v.expectedWidth >> v.expectedHeight >> v.difference >>
         v.otherDifference >> v.others) {
    verdicts.push_back(v);
  }
  EXPECT_EQ(verdicts.size(), pairs.size()) << run.output;
  return verdicts;
}

// The book's pictures in page order, as pdfimages takes them out.
std::vector<std::string> BookPictures(const std::string &pdf, const std::string &folder) {
  std::filesystem::create_directories(folder);
  CaptureShell("pdfimages -all " + ShellQuote(pdf) + " " + ShellQuote(folder + "/p"),
               StandardError::Dropped);
  std::vector<std::string> names = FolderNames(folder);
  for (std::string &name : names) {
    name = folder + "/" + name;
  }
  std::sort(names.begin(), names.end());
  return names;
}

class UprightRun : public ::testing::Test {
protected:
  UprightRun() : source(root / "Camera") { std::filesystem::create_directories(source); }

  // A run with a log of its own.
  void Convert() {
    options.SourceFolder = source;
    FixedAnswer yes(true);
    log = std::make_unique<MemoryLog>();
    result = RunConversion(options, *log, yes);
  }
  std::string Output() const { return source + "/Camera Revised"; }

  TempFolder root;
  std::string source;
  ConversionOptions options;
  std::unique_ptr<MemoryLog> log;
  RunOutcome result;
};

// All eight orientations, mirrored ones included, at 640x480 with two pictures per page (the
// copies lie in their frames) and at full size with one per page (they stand): each output and
// each copy in the book is the independent reader's upright picture, and clearly none of the
// others.
TEST_F(UprightRun, EveryOrientationMatchesTheIndependentReader) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  const std::string python = PillowPython();
  if (python.empty()) {
    GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  }
  WriteSources(source);
  const struct {
    ReduceTo reduceTo;
    int perPage;
    const char *frame;
  } runs[] = {{ReduceTo::Size640x480, 2, "lying"}, {ReduceTo::None, 1, "upright"}};
  for (const auto &run : runs) {
    const BoxSize box = BoxOf(run.reduceTo);
    SCOPED_TRACE(box.width > 0 ? "640x480" : "full size");
    options = ConversionOptions();
    options.reduceTo = run.reduceTo;
    options.CreatePdf = true;
    options.PicturesPerPage = run.perPage;
    options.TurnUpright = true;
    Convert();
    ASSERT_EQ(result.done, 16);
    ASSERT_FALSE(testing::Missing(result, "Lumora.pdf"));
    EXPECT_EQ(std::count(log->Lines().begin(), log->Lines().end(), "Turn pictures upright"), 1);

    const std::vector<std::string> book =
        BookPictures(Output() + "/Lumora.pdf", root / (std::string("book-") + run.frame));
    ASSERT_EQ(book.size(), 16u);
    std::vector<Compared> pairs;
    std::vector<std::string> names;
    for (const char *set : {"a", "b"}) {
      for (int value = 1; value <= 8; ++value) {
        const std::string stem = set + std::to_string(value);
        const std::string ending = box.width > 0 ? "_640x480.jpg" : ".jpg";
        pairs.push_back({source + "/" + stem + ".jpg", Output() + "/" + stem + ending, "output"});
        pairs.push_back({source + "/" + stem + ".jpg", book[names.size()], run.frame});
        names.push_back(stem);
      }
    }
    const std::vector<Verdict> verdicts = AskPillow(python, pairs, root);
    ASSERT_EQ(verdicts.size(), pairs.size());
    const FrameSize frame = PictureFrameSize(run.perPage);
    const int frameLong = std::max(frame.width, frame.height);
    const int frameShort = std::min(frame.width, frame.height);
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
      const Verdict &v = verdicts[i];
      const bool copy = pairs[i].frame != "output";
      SCOPED_TRACE(names[i / 2] + (copy ? " in the book" : ""));
      FittedSize size{v.expectedWidth, v.expectedHeight};
      if (copy) {
        size = FitSize(v.expectedWidth, v.expectedHeight, frameLong, frameShort);
      } else if (box.width > 0) {
        size = FitSize(v.expectedWidth, v.expectedHeight, box.width, box.height);
      }
      EXPECT_EQ(v.width, size.width);
      EXPECT_EQ(v.height, size.height);
      EXPECT_LT(v.difference, 4.0);
      EXPECT_GE(v.others, copy ? 6 : 7);
      EXPECT_GT(v.otherDifference, 15.0);
    }
    std::filesystem::remove_all(Output());
  }
}

// With the option off nothing changes: the outputs and the book's pictures of the tagged
// conformance pictures are byte for byte those written before the option existed (libjpeg-turbo
// 2.1.5; a newer libjpeg may encode differently, and then these sums are taken anew from a build
// without the option), and the header does not mention it.
TEST_F(UprightRun, OffWritesThePicturesAsBefore) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  for (const char *n : {"3", "6"}) {
    std::filesystem::copy_file(kOrientationData + "orientation-" + n + ".jpg",
                               source + "/orientation-" + n + ".jpg");
  }
  const std::map<std::string, std::string> before = {
      {"orientation-3_640x480.jpg",
       "93f487baf74fa297a3b85ea26cf443af7964b9d6729839a69e861a40c68e1f90"},
      {"orientation-6_640x480.jpg",
       "ac51dccbdc97590ac147f81613848e7f5f6bb6625560c262bc388ce7f5d56f3b"},
      {"orientation-3.jpg", "21aa700370d843e96b0c4f24a61f11d33cb13cdd73435c0ac601414fb7afabcf"},
      {"orientation-6.jpg", "d4accd2162293e59eb71739ced06d6f75f40b72b2fdaf6731f284966bae0bad5"},
      {"book-orientation-3", "bf7441e7ad69657aeb9fee62fb4d94ce14f09de619c5ff1f240d91c4c1a95192"},
      {"book-orientation-6", "fd1189faaefbab39a693707165abd17de04fa1764150535e15f79429c08649a1"},
  };
  const auto sum = [](const std::string &path) {
    return CaptureShell("sha256sum " + ShellQuote(path), StandardError::Dropped)
        .output.substr(0, 64);
  };
  for (const ReduceTo reduceTo : {ReduceTo::Size640x480, ReduceTo::None}) {
    options.reduceTo = reduceTo;
    options.CreatePdf = true;
    Convert();
    ASSERT_EQ(result.done, 2);
    for (const std::string &line : log->Lines()) {
      EXPECT_EQ(line.find("upright"), std::string::npos) << line;
    }
    const std::string ending = reduceTo == ReduceTo::None ? ".jpg" : "_640x480.jpg";
    for (const char *n : {"3", "6"}) {
      const std::string name = std::string("orientation-") + n + ending;
      EXPECT_EQ(sum(Output() + "/" + name), before.at(name)) << name;
    }
    const std::vector<std::string> book =
        BookPictures(Output() + "/Lumora.pdf", root / ("book" + ending));
    ASSERT_EQ(book.size(), 2u);
    EXPECT_EQ(sum(book[0]), before.at("book-orientation-3"));
    EXPECT_EQ(sum(book[1]), before.at("book-orientation-6"));
  }
}

} // namespace
} // namespace lumora

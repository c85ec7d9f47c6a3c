// The camera orientation of a JPEG: the Orientation entry of IFD0 in both byte orders, damaged
// and hostile Exif segments read as "as stored" without a read outside the segment, and the
// decoder handing the orientation to a sink that asks for it, and only to such a sink.
#include "codecs/exif_orientation.h"

#include "codecs/jpeg_codec.h"
#include "codecs/row_sink.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "support/file_bytes.h"
#include "support/jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumora {
namespace {

using testing::App1Segment;
using testing::ExifContent;
using testing::FileBytes;
using testing::WithSegments;

const std::filesystem::path kJpeg = std::filesystem::path(LUMORA_TESTDATA) / "jpeg";

// Parses a copy of exactly `content`'s bytes in a buffer of its own size, so that
// AddressSanitizer sees any read past its end.
Orientation Parse(const std::string &content) {
  const auto buffer = std::make_unique<std::uint8_t[]>(content.size() + 1);
  std::memcpy(buffer.get(), content.data(), content.size());
  return OrientationFromExif(buffer.get(), content.size());
}

void Put16(std::string &b, std::size_t at, std::uint32_t value, bool little) {
  b[at + (little ? 0 : 1)] = static_cast<char>(value & 0xFF);
  b[at + (little ? 1 : 0)] = static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string &b, std::size_t at, std::uint32_t value, bool little) {
  Put16(b, at + (little ? 0 : 2), value & 0xFFFF, little);
  Put16(b, at + (little ? 2 : 0), value >> 16, little);
}

TEST(ExifOrientation, EveryValueInBothByteOrders) {
  for (const bool little : {true, false}) {
    for (int value = 1; value <= 8; ++value) {
      EXPECT_EQ(Parse(ExifContent(value, little)), static_cast<Orientation>(value))
          << (little ? "II " : "MM ") << value;
    }
    for (const int value : {0, 9, 0x100, 0xFFFF}) {
      EXPECT_EQ(Parse(ExifContent(value, little)), Orientation::AsStored) << value;
    }
  }
}

TEST(ExifOrientation, DamagedAndHostileSegmentsAreAsStored) {
  const std::size_t type = testing::kExifOrientationAt + 2;
  const std::size_t count = testing::kExifOrientationAt + 4;
  struct Case {
    const char *label;
    void (*change)(std::string &b, bool little);
  };
  // Each case starts from a segment whose Orientation is 6.
  const Case cases[] = {
      {"XMP, not Exif", [](std::string &b, bool) { b.replace(0, 4, "http"); }},
      {"no byte order", [](std::string &b, bool) { b[6] = 'X'; }},
      {"mixed byte order", [](std::string &b, bool) { b[7] = b[6] == 'I' ? 'M' : 'I'; }},
      {"TIFF magic not 42", [](std::string &b, bool l) { Put16(b, 8, 43, l); }},
      {"IFD0 past the end", [](std::string &b, bool l) { Put32(b, 10, 0xFFFFFFF0u, l); }},
      {"IFD0 at the last byte",
       [](std::string &b, bool l) { Put32(b, 10, static_cast<std::uint32_t>(b.size() - 7), l); }},
      {"IFD0 inside the header", [](std::string &b, bool l) { Put32(b, 10, 0, l); }},
      {"entry count past the end",
       [](std::string &b, bool l) { Put16(b, testing::kExifEntryCountAt, 0xFFFF, l); }},
      {"entry count one past the end",
       [](std::string &b, bool l) { Put16(b, testing::kExifEntryCountAt, 6, l); }},
      {"Orientation as LONG", [](std::string &b, bool l) { Put16(b, type, 4, l); }},
      {"Orientation as ASCII", [](std::string &b, bool l) { Put16(b, type, 2, l); }},
      {"Orientation of two values", [](std::string &b, bool l) { Put32(b, count, 2, l); }},
      {"Orientation of no value", [](std::string &b, bool l) { Put32(b, count, 0, l); }},
      {"no Orientation entry",
       [](std::string &b, bool l) { Put16(b, testing::kExifOrientationAt, 0x0113, l); }},
  };
  for (const bool little : {true, false}) {
    ASSERT_EQ(Parse(ExifContent(6, little)), Orientation::TurnClockwise);
    for (const Case &c : cases) {
      std::string b = ExifContent(6, little);
      c.change(b, little);
      EXPECT_EQ(Parse(b), Orientation::AsStored) << c.label << (little ? " (II)" : " (MM)");
    }
    // Cut off anywhere: the entry is read only when IFD0 lies wholly inside what is left. The IFD
    // offset pointing back at itself is no loop either: IFD0 alone is read.
    const std::string whole = ExifContent(6, little);
    for (std::size_t size = 0; size < whole.size(); ++size) {
      const Orientation expected =
          size >= testing::kExifEntriesEnd ? Orientation::TurnClockwise : Orientation::AsStored;
      EXPECT_EQ(Parse(whole.substr(0, size)), expected) << "cut to " << size;
    }
  }
  EXPECT_EQ(OrientationFromExif(nullptr, 0), Orientation::AsStored);
}

// Records what the decoder tells it; asks for the orientation only when told to.
class OrientationSink : public RowSink {
public:
  explicit OrientationSink(bool wants) : wants_(wants) {}
  bool WantsOrientation() const override { return wants_; }
  void Orient(Orientation orientation) override {
    EXPECT_FALSE(askedForSize) << "Orient must come before Needed";
    told = orientation;
  }
  PixelSize Needed(int width, int height) override {
    askedForSize = true;
    return {width, height};
  }
  void Begin(int width, int height, const EmbeddedProfile &) override {
    image.Resize(width, height);
  }
  void Rows(std::uint8_t *rows, int count, std::size_t stride) override {
    for (int i = 0; i < count; ++i, ++next_) {
      std::memcpy(image.Row(next_), rows + stride * static_cast<std::size_t>(i),
                  static_cast<std::size_t>(image.width) * 3);
    }
  }
  std::optional<Orientation> told;
  bool askedForSize = false;
  RgbImage image;

private:
  bool wants_;
  int next_ = 0;
};

struct Decoded {
  std::optional<Orientation> told;
  RgbImage image;
  bool damaged = false;
};

Decoded Decode(const std::string &jpeg, bool wantsOrientation) {
  OrientationSink sink(wantsOrientation);
  Decoded result;
  DecodeJpegRows(ByteSource(reinterpret_cast<const unsigned char *>(jpeg.data()), jpeg.size()),
                 sink, result.damaged, nullptr);
  result.told = sink.told;
  result.image = std::move(sink.image);
  return result;
}

std::string FileText(const std::filesystem::path &path) {
  const std::vector<unsigned char> bytes = FileBytes(path);
  return {bytes.begin(), bytes.end()};
}

TEST(JpegOrientation, TheDecoderTellsOnlyASinkThatAsks) {
  for (int value = 1; value <= 8; ++value) {
    const std::filesystem::path path =
        kJpeg / "orientation" / ("orientation-" + std::to_string(value) + ".jpg");
    const std::string file = FileText(path);
    EXPECT_EQ(Decode(file, true).told, static_cast<Orientation>(value)) << value;
    EXPECT_EQ(Decode(file, false).told, std::nullopt) << value;
    // Read from the file as decoding goes, as large files are.
    UniqueFile opened = OpenForReading(path.string());
    OrientationSink sink(true);
    bool damaged = false;
    DecodeJpegRows(ByteSource(opened, file.size()), sink, damaged, nullptr);
    EXPECT_EQ(sink.told, static_cast<Orientation>(value)) << value;
  }
  // A picture without any Exif segment is as stored.
  EXPECT_EQ(Decode(FileText(kJpeg / "good" / "baseline-420.jpg"), true).told,
            Orientation::AsStored);
}

// The first Exif segment counts, wherever other APP1 segments (XMP) lie around it; a damaged
// or hostile one leaves the picture as stored, and the picture decodes as it would without it.
TEST(JpegOrientation, FirstExifSegmentCountsAndABadOneIsIgnored) {
  const std::string plain = FileText(kJpeg / "good" / "baseline-420.jpg");
  const std::string xmp = App1Segment(std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 34));
  const std::string six = App1Segment(ExifContent(6, false));
  const std::string three = App1Segment(ExifContent(3, true));
  std::string countPastEnd = ExifContent(6, true);
  countPastEnd[testing::kExifEntryCountAt] = '\xFF';
  countPastEnd[testing::kExifEntryCountAt + 1] = '\xFF';
  const struct {
    const char *label;
    std::string segments;
    Orientation expected;
  } cases[] = {
      {"XMP, then Exif", xmp + six, Orientation::TurnClockwise},
      {"two Exif segments", six + xmp + three, Orientation::TurnClockwise},
      {"cut-off Exif segment", App1Segment(ExifContent(6, true).substr(0, 40)),
       Orientation::AsStored},
      {"entry count past the end", App1Segment(countPastEnd), Orientation::AsStored},
      {"empty APP1", App1Segment(""), Orientation::AsStored},
      {"APP1 of length 0", std::string("\xFF\xE1\x00\x00", 4), Orientation::AsStored},
      {"Exif header alone", App1Segment(std::string("Exif\0\0", 6)), Orientation::AsStored},
  };
  const Decoded reference = Decode(plain, false);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const Decoded decoded = Decode(WithSegments(plain, c.segments), true);
    EXPECT_EQ(decoded.told, c.expected);
    EXPECT_EQ(decoded.image.pixels, reference.image.pixels);
    EXPECT_FALSE(decoded.damaged);
  }
}

// An APP1 segment whose length runs past the end of the file is read only as far as the file
// goes: the decode fails like any cut-off header, without a read outside the data.
TEST(JpegOrientation, AnExifSegmentLongerThanTheFileFailsCleanly) {
  const std::string cut = App1Segment(ExifContent(6, true)).substr(0, 30);
  std::string jpeg = std::string("\xFF\xD8", 2) + cut;
  jpeg[4] = '\x7F'; // a length of about 32 KB
  EXPECT_THROW(Decode(jpeg, true), LumoraError);
}

} // namespace
} // namespace lumora

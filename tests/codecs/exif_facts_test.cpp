// The capture facts of Exif data: every tag the photo log shows, read from pictures that exiftool
// tagged (JPEG, PNG, WebP, TIFF and HEIC, both byte orders) and compared with what exiftool reads
// back; and hand-made hostile data (directory loops, values outside the data, wrong types,
// impossible dates) read without a read outside the data and without a guess.
#include "codecs/exif_facts.h"
#include "codecs/exif_in_file.h"
#include "codecs/jpeg_codec.h"
#include "support/file_bytes.h"
#include "support/gradient_image.h"
#include "support/shell.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lumora {
namespace {

using testing::CaptureShell;
using testing::ShellQuote;
using testing::StandardError;

// exiftool's reading of the tags ("-s3 -n -f": bare values in the order asked, numbers as
// numbers, "-" for a tag the file lacks).
std::map<std::string, std::string> ExiftoolValues(const std::string &path,
                                                  const std::vector<std::string> &tags) {
  std::string command = "exiftool -s3 -n -f";
  for (const std::string &tag : tags) {
    command += " -" + tag;
  }
  const std::string output =
      CaptureShell(command + " " + ShellQuote(path), StandardError::Dropped).output;
  std::map<std::string, std::string> values;
  std::size_t at = 0;
  for (const std::string &tag : tags) {
    const std::size_t end = output.find('\n', at);
    const std::string value = output.substr(at, end - at);
    values[tag] = value == "-" ? "" : value;
    at = end == std::string::npos ? output.size() : end + 1;
  }
  return values;
}

TEST(ExifFacts, TagsWrittenByExiftoolReadAsExiftoolReadsThem) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  testing::TempFolder folder;
  std::vector<unsigned char> jpeg;
  EncodeJpeg(testing::GradientImage(64, 48), 90, jpeg);
  testing::WriteBytes(folder / "base.jpg", std::string(jpeg.begin(), jpeg.end()));
  // PNG, WebP and TIFF made from the same picture by Pillow, HEIC by libheif's encoder.
  ASSERT_EQ(CaptureShell("cd " + ShellQuote(folder.Path()) +
                             " && /usr/bin/python3 -c \"from PIL import Image; i = "
                             "Image.open('base.jpg'); [i.save('base.' + e) for e in "
                             "('png', 'webp', 'tif')]\" && heif-enc -q 90 base.png -o base.heic",
                         StandardError::Merged)
                .exitCode,
            0);
  struct Case {
    const char *file;
    const char *byteOrder; // how exiftool writes the Exif data (the TIFF keeps its own)
    const char *offset;    // OffsetTimeOriginal, or none
  };
  const Case cases[] = {{"base.jpg", "MM", "+02:00"}, {"base.jpg", "II", "-05:30"},
                        {"base.png", "II", "+00:00"}, {"base.webp", "MM", "+09:00"},
                        {"base.tif", "II", nullptr},  {"base.heic", "MM", "+01:00"}};
  int n = 0;
  for (const Case &c : cases) {
    const std::string path = folder / (std::to_string(++n) + "-" + c.file);
    testing::WriteBytes(path, testing::ReadBytes(folder / c.file));
    const std::string tags =
        std::string(" -ExifByteOrder=") + c.byteOrder + " -Make='Canon' -Model='Canon EOS R6'" +
        " -SerialNumber='0123 4567' -DateTimeOriginal='2024:05:03 14:22:05'" +
        (c.offset ? std::string(" -OffsetTimeOriginal='") + c.offset + "'" : "") +
        " -Orientation#=" + std::to_string(n + 2) +
        " -GPSLatitude=48.1 -GPSLatitudeRef=N -GPSLongitude=11.5 -GPSLongitudeRef=E";
    ASSERT_EQ(CaptureShell("exiftool -q -overwrite_original" + tags + " " + ShellQuote(path),
                           StandardError::Merged)
                  .exitCode,
              0)
        << path;
    const ExifFacts facts = ReadExifFacts(path);
    SCOPED_TRACE(path);
    std::map<std::string, std::string> read =
        ExiftoolValues(path, {"Make", "Model", "SerialNumber", "Orientation", "GPSLatitude",
                              "DateTimeOriginal", "OffsetTimeOriginal"});
    EXPECT_EQ(facts.make, read["Make"]);
    EXPECT_EQ(facts.model, read["Model"]);
    EXPECT_EQ(facts.serial, read["SerialNumber"]);
    EXPECT_EQ(std::to_string(facts.orientation), read["Orientation"]);
    EXPECT_EQ(facts.hasPosition, !read["GPSLatitude"].empty());
    EXPECT_EQ(read["DateTimeOriginal"], "2024:05:03 14:22:05");
    ASSERT_TRUE(facts.taken.has_value());
    const std::string offset = read["OffsetTimeOriginal"];
    EXPECT_EQ(IsoText(*facts.taken), "2024-05-03T14:22:05" + offset);
    EXPECT_EQ(offset, c.offset ? c.offset : "");
    EXPECT_EQ(CameraName(facts), "Canon EOS R6");
  }
  // A picture without Exif data, and a file that is no picture.
  EXPECT_TRUE(ReadExifFacts(folder / "base.jpg").Empty());
  testing::WriteBytes(folder / "notes.txt", "II*\0 not really");
  EXPECT_TRUE(ReadExifFacts(folder / "notes.txt").Empty());
  EXPECT_TRUE(ReadExifFacts(folder / "missing.jpg").Empty());
}

// TIFF data built entry by entry: IFD0, the Exif and GPS directories, then the values too long
// for their entries, in either byte order.
class TiffBytes {
public:
  struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::string value; // inline when at most 4 bytes, else placed after the directories
  };

  explicit TiffBytes(bool little) : little_(little) {}

  // The data with the directories in this order; a pointer entry's value is the index of the
  // directory it points to ("#1"), or a number ("@123").
  std::string Build(const std::vector<std::vector<Entry>> &directories) const {
    std::vector<std::size_t> at;
    std::size_t end = 8;
    for (const auto &directory : directories) {
      at.push_back(end);
      end += 2 + directory.size() * 12 + 4;
    }
    std::string data = little_ ? std::string("II*\0", 4) : std::string("MM\0*", 4);
    data += U32(8);
    std::string values;
    for (const auto &directory : directories) {
      data += U16(static_cast<std::uint32_t>(directory.size()));
      for (const Entry &e : directory) {
        data += U16(e.tag) + U16(e.type) + U32(e.count);
        if (e.value.starts_with("#")) {
          data += U32(static_cast<std::uint32_t>(at[std::stoul(e.value.substr(1))]));
        } else if (e.value.starts_with("@")) {
          data += U32(static_cast<std::uint32_t>(std::stoul(e.value.substr(1))));
        } else if (e.value.size() <= 4 && e.type == 3) {
          data += U16(static_cast<std::uint32_t>(std::stoul(e.value))) + std::string(2, '\0');
        } else if (e.value.size() <= 4) {
          data += e.value + std::string(4 - e.value.size(), '\0');
        } else {
          data += U32(static_cast<std::uint32_t>(end + values.size()));
          values += e.value;
        }
      }
      data += U32(0);
    }
    return data + values;
  }

private:
  std::string U16(std::uint32_t v) const {
    const char a = static_cast<char>(v & 0xFF);
    const char b = static_cast<char>((v >> 8) & 0xFF);
    return little_ ? std::string{a, b} : std::string{b, a};
  }
  std::string U32(std::uint32_t v) const {
    return little_ ? U16(v & 0xFFFF) + U16(v >> 16) : U16(v >> 16) + U16(v & 0xFFFF);
  }
  bool little_;
};

// Parses a copy of exactly the data's bytes, so that AddressSanitizer sees any read past it.
ExifFacts Parse(const std::string &data) {
  const auto buffer = std::make_unique<std::uint8_t[]>(data.size() + 1);
  std::memcpy(buffer.get(), data.data(), data.size());
  return ExifFactsFromTiff(buffer.get(), data.size());
}

std::string Ascii(const std::string &text) {
  return text + std::string(1, '\0');
}

TEST(ExifFacts, HostileAndDamagedDataIsLeftOutNotGuessed) {
  using E = TiffBytes::Entry;
  const E make{0x010F, 2, 6, Ascii("Canon")};
  const E exifAt1{0x8769, 4, 1, "#1"};
  const E gpsAt2{0x8825, 4, 1, "#2"};
  const E taken{0x9003, 2, 20, Ascii("2024:05:03 14:22:05")};
  const E latitude{0x0002, 5, 3, std::string(24, '\1')};
  const E longitude{0x0004, 5, 3, std::string(24, '\1')};
  struct Case {
    const char *label;
    std::vector<std::vector<E>> directories;
    std::string make;
    std::string taken; // IsoText, or empty for none
    bool position;
  };
  const Case cases[] = {
      {"whole",
       {{make, exifAt1, gpsAt2}, {taken, {0x9011, 2, 7, Ascii("+01:00")}}, {latitude, longitude}},
       "Canon",
       "2024-05-03T14:22:05+01:00",
       true},
      {"Exif directory pointing back at IFD0", {{make, {0x8769, 4, 1, "#0"}}}, "Canon", "", false},
      {"GPS directory is the Exif directory",
       {{make, exifAt1, {0x8825, 4, 1, "#1"}}, {taken, latitude, longitude}},
       "Canon",
       "2024-05-03T14:22:05",
       false},
      {"Exif directory past the end", {{make, {0x8769, 4, 1, "@4294967290"}}}, "Canon", "", false},
      {"Make's value past the end", {{{0x010F, 2, 6, "@4294967290"}}}, "", "", false},
      {"Make's count past the end", {{{0x010F, 2, 0xFFFFFFFF, Ascii("Canon")}}}, "", "", false},
      {"Make as a SHORT", {{{0x010F, 3, 1, "7"}}}, "", "", false},
      {"offset of another form",
       {{exifAt1}, {taken, {0x9011, 2, 7, Ascii("+1:00 ")}}},
       "",
       "2024-05-03T14:22:05",
       false},
      {"February the 30th",
       {{exifAt1}, {{0x9003, 2, 20, Ascii("2023:02:30 10:00:00")}}},
       "",
       "",
       false},
      {"zeroed time", {{exifAt1}, {{0x9003, 2, 20, Ascii("0000:00:00 00:00:00")}}}, "", "", false},
      {"time with letters",
       {{exifAt1}, {{0x9003, 2, 20, Ascii("2024:05:0x 14:22:05")}}},
       "",
       "",
       false},
      {"latitude only", {{gpsAt2}, {}, {latitude}}, "", "", false},
      {"longitude of two rationals",
       {{gpsAt2}, {}, {latitude, {0x0004, 5, 2, std::string(16, '\1')}}},
       "",
       "",
       false},
  };
  for (const bool little : {true, false}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.label) + (little ? " II" : " MM"));
      const std::string data = TiffBytes(little).Build(c.directories);
      const ExifFacts facts = Parse(data);
      EXPECT_EQ(facts.make, c.make);
      EXPECT_EQ(facts.taken ? IsoText(*facts.taken) : "", c.taken);
      EXPECT_EQ(facts.hasPosition, c.position);
      // Every shorter piece of the data is read without a read outside it.
      for (std::size_t size = 0; size < data.size(); size += 3) {
        Parse(data.substr(0, size));
      }
    }
  }
}

TEST(ExifFacts, CameraNameAndIsoText) {
  const struct {
    const char *make;
    const char *model;
    const char *name;
  } cameras[] = {{"Canon", "Canon EOS R6", "Canon EOS R6"},
                 {"NIKON CORPORATION", "NIKON D750", "NIKON CORPORATION NIKON D750"},
                 {"Apple", "iPhone 15", "Apple iPhone 15"},
                 {"", "iPhone 15", "iPhone 15"},
                 {"SONY", "", "SONY"},
                 {"OLYMPUS", "olympus E-M1", "olympus E-M1"}};
  for (const auto &c : cameras) {
    ExifFacts facts;
    facts.make = c.make;
    facts.model = c.model;
    EXPECT_EQ(CameraName(facts), c.name);
  }
  ExifTime time{2024, 1, 2, 3, 4, 5, -330};
  EXPECT_EQ(IsoText(time), "2024-01-02T03:04:05-05:30");
  time.offsetMinutes = 0;
  EXPECT_EQ(IsoText(time), "2024-01-02T03:04:05+00:00");
  time.offsetMinutes.reset();
  EXPECT_EQ(IsoText(time), "2024-01-02T03:04:05");

  // 14:22:05 at +02:00 and 07:22:05 at -05:00 are one moment: 12:22:05 UTC.
  const ExifTime east{2024, 5, 3, 14, 22, 5, 120};
  const ExifTime west{2024, 5, 3, 7, 22, 5, -300};
  EXPECT_EQ(TakenMomentNs(east), std::int64_t{1714738925} * 1000000000);
  EXPECT_EQ(TakenMomentNs(west), TakenMomentNs(east));
}

} // namespace
} // namespace lumora

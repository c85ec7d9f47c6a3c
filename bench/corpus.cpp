// Corpus generation for the benchmark (see the header).
#include "corpus.h"

#include "codecs/jpeg_codec.h"
#include "common/errors.h"
#include "common/file_system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

namespace lumora::bench {
namespace {

// Makes sets of synthetic camera-like JPEG files and reuses them on later calls. EnsureCorpusSet
// compares a stamp file with the wanted parameters and rebuilds the whole set when the stamp
// differs or a picture is missing. For each picture, PhotoLikePicture draws rows from
// PhotoLikeRows, and CameraJpeg encodes them and puts the block from ExifSegment at the front. The
// randomness comes from the seed alone, and the row generator carries state from row to row, so
// rows must be drawn from top to bottom.
void Put16(std::vector<unsigned char> &out, unsigned v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

void Put32(std::vector<unsigned char> &out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// One separable wave: amplitude * sin(x * fx + px) * sin(y * fy + py).
struct Wave {
  float amplitude;
  std::vector<float> column; // sin(x * fx + px) per column
  // The vertical factor is not tabulated; Next computes it once per row.
  float fy;
  float py;
};

// Periods are in pixels. The draws come in a fixed order: vertical period and phase, then
// horizontal period and phase. Adding or reordering a draw changes this wave and everything drawn
// after it from the same generator.
Wave MakeWave(std::mt19937 &random, int width, float amplitude, float minPeriod, float maxPeriod) {
  std::uniform_real_distribution<float> period(minPeriod, maxPeriod);
  std::uniform_real_distribution<float> phase(0.0f, 6.2831853f);
  Wave wave{amplitude, std::vector<float>(width), 6.2831853f / period(random), phase(random)};
  const float fx = 6.2831853f / period(random);
  const float px = phase(random);
  for (int x = 0; x < width; ++x) {
    wave.column[x] = std::sin(static_cast<float>(x) * fx + px);
  }
  return wave;
}

} // namespace

std::vector<unsigned char> ExifSegment(const std::string &make, const std::string &model,
                                       int orientation, const std::string &dateTime) {
  struct Entry {
    std::uint16_t tag;
    std::uint16_t type; // 2 ASCII, 3 SHORT
    std::string text;   // ASCII value, NUL added
    std::uint16_t number;
  };
  // TIFF wants the entries in ascending tag order: make, model, orientation, date and time.
  const Entry entries[] = {{0x010F, 2, make, 0},
                           {0x0110, 2, model, 0},
                           {0x0112, 3, {}, static_cast<std::uint16_t>(orientation)},
                           {0x0132, 2, dateTime, 0}};
  const std::uint32_t entryCount = sizeof entries / sizeof entries[0];
  // "II" declares little-endian order, which is what Put16 and Put32 write.
  std::vector<unsigned char> tiff = {'I', 'I', 42, 0};
  Put32(tiff, 8); // IFD0 right after the header
  Put16(tiff, entryCount);
  // Header, entry count, four entries of 12 bytes and the link to the next IFD: 8 + 2 + 48 + 4 =
  // 62. Offsets count from the start of the TIFF header, not of the segment.
  std::uint32_t dataOffset = 8 + 2 + entryCount * 12 + 4;
  std::vector<unsigned char> data;
  for (const Entry &e : entries) {
    Put16(tiff, e.tag);
    Put16(tiff, e.type);
    // A SHORT fills the first two bytes of the four-byte value field; the other two are padding.
    if (e.type == 3) {
      Put32(tiff, 1);
      Put16(tiff, e.number);
      Put16(tiff, 0);
    } else {
      // The count includes the closing NUL.
      const auto length = static_cast<std::uint32_t>(e.text.size() + 1);
      Put32(tiff, length);
      // A value of up to four bytes is stored in the entry itself in place of an offset. "Abc"
      // packs to 0x00636241, written as 41 62 63 00, so the NUL comes from the unused high byte.
      if (length <= 4) {
        std::uint32_t packed = 0;
        for (std::size_t i = 0; i < e.text.size(); ++i) {
          packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(e.text[i])) << (8 * i);
        }
        Put32(tiff, packed);
      } else {
        // The offset is taken before the text is appended. With "BenchCam" as make, the text
        // starts at 62 and takes 9 bytes plus one of padding, so the model starts at 72.
        Put32(tiff, dataOffset + static_cast<std::uint32_t>(data.size()));
        data.insert(data.end(), e.text.begin(), e.text.end());
        data.push_back(0);
        if (data.size() % 2 != 0) {
          data.push_back(0); // values start on word boundaries
        }
      }
    }
  }
  Put32(tiff, 0); // no IFD1
  tiff.insert(tiff.end(), data.begin(), data.end());

  // The segment length counts its own two bytes and the six of the "Exif" identifier, but not the
  // marker. It must fit in 16 bits and is written big-endian, unlike the TIFF data inside.
  const std::size_t length = 2 + 6 + tiff.size();
  if (length > 0xFFFF) {
    throw LumoraError("EXIF block too large");
  }
  std::vector<unsigned char> segment = {0xFF,
                                        0xE1,
                                        static_cast<unsigned char>(length >> 8),
                                        static_cast<unsigned char>(length & 0xFF),
                                        'E',
                                        'x',
                                        'i',
                                        'f',
                                        0,
                                        0};
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  return segment;
}

struct PhotoLikeRows::Waves {
  // The order matters: Next treats the last two waves as texture.
  std::vector<Wave> light;
  Wave red, blue, detail;
};

PhotoLikeRows::PhotoLikeRows(int width, int height, std::uint32_t seed)
    : width_(width), height_(height), luma_(static_cast<std::size_t>(width)) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // Brightness: a broad gradient, large soft shapes and two kinds of texture whose strength
  // varies over the picture. Colour: slow red-green and blue-yellow drifts.
  std::vector<Wave> light;
  // At least two widths per period, so the picture spans half a wave at most from left to right
  // and this reads as a gradient.
  light.push_back(MakeWave(random, width, 45.0f, 2.0f * width, 4.0f * width));
  light.push_back(MakeWave(random, width, 35.0f, width / 3.0f, width / 1.5f));
  light.push_back(MakeWave(random, width, 20.0f, width / 12.0f, width / 5.0f));
  light.push_back(MakeWave(random, width, 10.0f, 40.0f, 120.0f));
  light.push_back(MakeWave(random, width, 7.0f, 6.0f, 18.0f));
  Wave red = MakeWave(random, width, 40.0f, width / 2.0f, 2.0f * width);
  Wave blue = MakeWave(random, width, 40.0f, width / 2.0f, 2.0f * width);
  Wave detail = MakeWave(random, width, 1.0f, width / 4.0f, width / 2.0f);
  // The mean brightness lies between 100 and 150, which leaves room for the waves on both sides.
  base_ = 100.0f + 50.0f * unit(random);
  // Start state of the noise generator in Next. The multiplier is odd, so different seeds give
  // different states.
  state_ = seed * 2654435761u + 12345u;
  waves_ = std::make_unique<Waves>(
      Waves{std::move(light), std::move(red), std::move(blue), std::move(detail)});
}

// Defined where Waves is complete, because destroying the owned object needs its full type.
PhotoLikeRows::~PhotoLikeRows() = default;

// Writes one row of width * 3 bytes at `p`, as red, green, blue. Each call moves on by one row,
// and there is no way back.
void PhotoLikeRows::Next(std::uint8_t *p) {
  const int width = width_;
  const std::vector<Wave> &light = waves_->light;
  const Wave &red = waves_->red;
  const Wave &blue = waves_->blue;
  const Wave &detail = waves_->detail;
  std::vector<float> &luma = luma_;
  const float fy = static_cast<float>(y_++);
  // A vertical drift on top of the base, from 15 below it at the top to nearly 15 above it at the
  // bottom.
  std::fill(luma.begin(), luma.end(), base_ + 30.0f * (fy / height_ - 0.5f));
  for (std::size_t k = 0; k < light.size(); ++k) {
    // The waves are separable, so one sine per row times the stored column values replaces a sine
    // per pixel.
    const float row = light[k].amplitude * std::sin(fy * light[k].fy + light[k].py);
    const float *column = light[k].column.data();
    // With five waves these are k = 3 and 4. The amplitude of `detail` is 1, so the factor below
    // stays between 0 and 2: texture fades out or doubles but never changes sign.
    if (k + 2 >= light.size()) { // texture, stronger where `detail` is high
      const float strength = std::sin(fy * detail.fy + detail.py);
      for (int x = 0; x < width; ++x) {
        luma[x] += row * column[x] * (1.0f + strength * detail.column[x]);
      }
    } else {
      for (int x = 0; x < width; ++x) {
        luma[x] += row * column[x];
      }
    }
  }
  const float redRow = red.amplitude * std::sin(fy * red.fy + red.py);
  const float blueRow = blue.amplitude * std::sin(fy * blue.fy + blue.py);
  std::uint32_t state = state_;
  for (int x = 0; x < width; ++x, p += 3) {
    // A xorshift step. The state lives in a local variable during the row and is stored back at
    // the end, so the next row continues the sequence.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Sensor-like noise: mostly in brightness, a little in colour.
    const float n = static_cast<float>(static_cast<int>(state & 0xFF) - 128) * (18.0f / 256.0f);
    // Bits 8 to 13, which the brightness noise does not use, give -3.2 to 3.1. It is added to red
    // and subtracted from blue, so it shifts the colour and leaves green alone.
    const float nc = static_cast<float>(static_cast<int>((state >> 8) & 0x3F) - 32) * 0.1f;
    const float l = luma[x] + n;
    const float r = l + redRow * red.column[x] + nc;
    const float b = l + blueRow * blue.column[x] - nc;
    // Clamped first because converting a float outside the range of the integer type is undefined.
    p[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0f, 255.0f));
    p[1] = static_cast<std::uint8_t>(std::clamp(l, 0.0f, 255.0f));
    p[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0f, 255.0f));
  }
  state_ = state;
}

void PhotoLikePicture(int width, int height, std::uint32_t seed, RgbImage &out) {
  out.Resize(width, height);
  // A new generator for each picture, so its pixels depend only on the size and the seed and not
  // on pictures made before.
  PhotoLikeRows rows(width, height, seed);
  for (int y = 0; y < height; ++y) {
    rows.Next(out.Row(y));
  }
}

std::vector<unsigned char> CameraJpeg(const RgbImage &picture, int quality,
                                      const std::vector<unsigned char> &exif) {
  std::vector<unsigned char> encoded;
  EncodeJpeg(picture, quality, encoded);
  // The encoder writes SOI then the JFIF APP0; a camera file has its EXIF APP1 instead.
  std::size_t rest = 2;
  // Without an APP0 at this place `rest` stays 2 and only the SOI is dropped.
  if (encoded.size() > 6 && encoded[2] == 0xFF && encoded[3] == 0xE0) {
    // The length counts its own two bytes, which start at offset 4: a length of 16 gives 20, the
    // first byte after APP0.
    rest = 4 + (static_cast<std::size_t>(encoded[4]) << 8 | encoded[5]);
  }
  std::vector<unsigned char> file;
  file.reserve(2 + exif.size() + encoded.size());
  file.push_back(0xFF);
  file.push_back(0xD8);
  // `exif` must be a complete segment with marker and length, as ExifSegment returns it; an empty
  // one adds nothing.
  file.insert(file.end(), exif.begin(), exif.end());
  file.insert(file.end(), encoded.begin() + static_cast<std::ptrdiff_t>(rest), encoded.end());
  return file;
}

CorpusSet EnsureCorpusSet(const std::string &folder, int count, int width, int height,
                          std::uint32_t seedBase) {
  CorpusSet set;
  set.folder = folder;
  set.width = width;
  set.height = height;
  char name[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "/IMG_%04d.jpg", i + 1);
    set.files.push_back(folder + name);
  }
  // The stamp lies outside the set's folder so that the folder holds pictures only.
  const std::string stamp = folder + ".stamp";
  // Only this text tells an old set from a new one. A change to the drawing, the EXIF values or
  // the quality passed to CameraJpeg must change it too, or existing pictures are reused.
  const std::string expected = "photo-like v1 " + std::to_string(count) + " " +
                               std::to_string(width) + "x" + std::to_string(height) + " q92 " +
                               std::to_string(seedBase) + "\n";
  std::vector<unsigned char> stampBytes;
  bool complete = FileExists(stamp);
  if (complete) {
    ReadWholeFile(stamp, stampBytes);
    complete = std::string(stampBytes.begin(), stampBytes.end()) == expected;
  }
  // One missing picture makes the whole set again. The content of existing files is not examined.
  for (const std::string &file : set.files) {
    complete = complete && FileExists(file);
  }
  if (!complete) {
    std::printf("Making %d pictures of %dx%d in %s ...\n", count, width, height, folder.c_str());
    std::fflush(stdout);
    if (!CreateFolders(folder)) {
      throw LumoraError("Cannot create " + folder);
    }
    RgbImage picture;
    for (int i = 0; i < count; ++i) {
      // Consecutive seeds make each picture differ. Sets of the same size whose seed bases are
      // closer than `count` share pictures.
      PhotoLikePicture(width, height, seedBase + static_cast<std::uint32_t>(i), picture);
      char date[32];
      // The remainders keep the day within 1 to 28 and the minutes and seconds below 60: i = 61
      // gives 2023:06:06 14:01:07.
      std::snprintf(date, sizeof date, "2023:06:%02d 14:%02d:%02d", 1 + i % 28, i % 60,
                    (i * 7) % 60);
      const std::vector<unsigned char> file =
          CameraJpeg(picture, 92, ExifSegment("BenchCam", "BC-" + std::to_string(width), 1, date));
      OutputFile out(set.files[i]);
      out.Write(file.data(), file.size());
      out.Commit();
    }
    // Written after all the pictures, so a first build that is cut short leaves no stamp and the
    // next call starts over.
    OutputFile out(stamp);
    out.Write(expected.data(), expected.size());
    out.Commit();
  }
  for (const std::string &file : set.files) {
    // Summed for reused sets as well as new ones; a file whose size cannot be read counts as 0.
    set.bytes += FileSize(file).value_or(0);
  }
  return set;
}

} // namespace lumora::bench

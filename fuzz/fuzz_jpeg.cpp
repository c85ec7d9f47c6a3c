// libFuzzer target: the JPEG decoder on arbitrary bytes, the PDF writer's JPEG frame reader on
// the same bytes (both must agree on the size when both accept the data), and the encoder on
// whatever the decoder produced (its output must decode again to the same size). The camera
// orientation is read from the same bytes, both as an Exif segment of its own and by a decode
// that asks for it, which must decode exactly as the decode that does not. The photo log's
// capture facts are read from the same bytes as an Exif segment, as TIFF data and as a file's
// head, and must agree with the orientation reader.
#include "codecs/exif_facts.h"
#include "codecs/exif_in_file.h"
#include "codecs/exif_orientation.h"
#include "codecs/jpeg_codec.h"
#include "codecs/row_sink.h"
#include "fuzz_check.h"
#include "pdfgen/pdf_document.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// Re-encoding costs about as much as decoding; large pictures would only slow the run down.
constexpr std::uint64_t kMaxReencodePixels = 256 * 256;

// The largest size any frame header in the data might claim. libjpeg skips stray bytes while it
// looks for markers, so every 0xFF followed by a frame marker code counts, wherever it lies.
std::uint64_t ClaimedPixels(const std::uint8_t *data, std::size_t size) {
  std::uint64_t largest = 0;
  for (std::size_t i = 0; i + 9 <= size; ++i) {
    const std::uint8_t marker = data[i + 1];
    if (data[i] == 0xFF && marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
        marker != 0xCC) {
      const std::uint64_t height = (std::uint64_t{data[i + 5]} << 8) | data[i + 6];
      const std::uint64_t width = (std::uint64_t{data[i + 7]} << 8) | data[i + 8];
      largest = std::max(largest, width * height);
    }
  }
  return largest;
}

bool IsOrientation(lumora::Orientation orientation) {
  const int value = static_cast<int>(orientation);
  return value >= 1 && value <= 8;
}

// The whole picture, with the orientation the decoder finds (told once, before the size).
class OrientationImageSink : public lumora::ImageSink {
public:
  using ImageSink::ImageSink;
  bool WantsOrientation() const override { return true; }
  void Orient(lumora::Orientation orientation) override {
    lumora::fuzz::Require(!sized_ && !told, "Orient after Needed, or twice");
    lumora::fuzz::Require(IsOrientation(orientation), "an orientation outside 1 to 8");
    told = true;
  }
  lumora::PixelSize Needed(int width, int height) override {
    sized_ = true;
    return ImageSink::Needed(width, height);
  }
  bool told = false;

private:
  bool sized_ = false;
};

// The facts readers on the bytes: every value within its range, and an orientation the facts
// found in an Exif segment the same as the orientation reader's.
void CheckExifFacts(const std::uint8_t *data, std::size_t size, lumora::Orientation orientation) {
  using lumora::fuzz::Require;
  const lumora::ExifFacts segment = lumora::ExifFactsFromSegment(data, size);
  Require(segment.orientation == 0 || segment.orientation == static_cast<int>(orientation),
          "the facts and the orientation reader disagree on the orientation");
  for (const lumora::ExifFacts &facts : {segment, lumora::ExifFactsFromTiff(data, size),
                                         lumora::ExifFactsFromFileHead(data, size)}) {
    Require(facts.orientation >= 0 && facts.orientation <= 8, "an orientation outside 0 to 8");
    Require(facts.make.size() <= 256 && facts.model.size() <= 256 && facts.serial.size() <= 256,
            "a name longer than its limit");
    if (facts.taken) {
      Require(lumora::IsoText(*facts.taken).size() <= 25, "a capture time outside its form");
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using lumora::fuzz::Require;

  if (ClaimedPixels(data, size) > lumora::fuzz::kMaxFuzzPixels) {
    return -1; // not added to the corpus
  }

  const lumora::Orientation orientation = lumora::OrientationFromExif(data, size);
  lumora::fuzz::Require(IsOrientation(orientation),
                        "an orientation outside 1 to 8 from the Exif reader");
  CheckExifFacts(data, size, orientation);

  std::optional<lumora::JpegInfo> info;
  try {
    info = lumora::ReadJpegInfo(data, size);
    Require(info->width > 0 && info->height > 0, "ReadJpegInfo accepted an empty size");
    Require(info->components == 1 || info->components == 3,
            "ReadJpegInfo accepted a component count a PDF cannot show");
  } catch (const lumora::LumoraError &) {
  }

  lumora::RgbImage image;
  // DecodeJpeg is overloaded (with and without the damage flag): the plain one is named.
  using PlainDecode = void (*)(const unsigned char *, std::size_t, lumora::RgbImage &);
  const bool decoded =
      lumora::fuzz::DecodeChecked(static_cast<PlainDecode>(lumora::DecodeJpeg), data, size, image);
  // Asking for the orientation reads the APP1 segments instead of skipping them: the outcome and
  // the pixels stay those of the plain decode.
  lumora::RgbImage oriented;
  OrientationImageSink orientationSink(oriented, "The JPEG picture");
  bool orientedDecoded = true;
  try {
    bool damaged = false;
    lumora::DecodeJpegRows(lumora::ByteSource(data, size), orientationSink, damaged, nullptr);
  } catch (const lumora::LumoraError &) {
    orientedDecoded = false;
  }
  Require(orientedDecoded == decoded, "asking for the orientation changed the decode's outcome");
  if (!decoded) {
    return 0;
  }
  Require(orientationSink.told, "a decoded picture without its orientation");
  Require(oriented.width == image.width && oriented.height == image.height &&
              oriented.pixels == image.pixels,
          "asking for the orientation changed the decoded pixels");
  // The same data read with its colour profile (APP2 chunks; CMYK pictures converted through
  // it in the decoder), which is then applied.
  const auto withProfile = [](const unsigned char *d, std::size_t n, lumora::RgbImage &out,
                              lumora::EmbeddedProfile &profile) {
    bool damaged = false;
    lumora::DecodeJpeg(d, n, out, damaged, profile);
  };
  lumora::fuzz::DecodeProfileChecked(withProfile, data, size, image);
  if (info) {
    Require(info->width == image.width && info->height == image.height,
            "ReadJpegInfo and DecodeJpeg disagree on the picture size");
  }

  if (static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height) <=
      kMaxReencodePixels) {
    std::vector<unsigned char> encoded;
    lumora::EncodeJpeg(image, 75, encoded);
    lumora::RgbImage again;
    lumora::DecodeJpeg(encoded.data(), encoded.size(), again);
    Require(again.width == image.width && again.height == image.height,
            "re-encoded picture decodes to another size");
    const lumora::JpegInfo encodedInfo = lumora::ReadJpegInfo(encoded.data(), encoded.size());
    Require(encodedInfo.width == image.width && encodedInfo.height == image.height &&
                encodedInfo.components == 3,
            "ReadJpegInfo misreads an encoded picture");
  }
  return 0;
}

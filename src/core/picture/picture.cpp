// The picture operations of a conversion: load by extension, colour depth, fitting, stretching,
// JPEG writing and the quarter turn of PDF copies.
#include "picture/picture.h"

#include "codecs/bmp_reader.h"
#include "codecs/jpeg_codec.h"
#include "codecs/png_codec.h"
#include "codecs/row_sink.h"
#if LUMORA_MORE_FORMATS
#include "codecs/heif_codec.h"
#include "codecs/tiff_codec.h"
#include "codecs/webp_codec.h"
#endif
#include "codecs/more_formats.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "common/picture_file.h"
#include "picture/color_reduction.h"
#include "picture/resample.h"
#include "picture/upright.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace lumora {

namespace {

enum class Format { Bmp, Jpeg, Png, Heif, Webp, Tiff };

// The decoder for the file's extension. The HEIF, WebP and TIFF decoders are part of builds
// made with their libraries (LUMORA_MORE_FORMATS).
Format FormatOf(const std::string &path) {
  const std::string extension = UpperAscii(ExtensionOf(path));
  if (extension == ".BMP") {
    return Format::Bmp;
  }
  if (extension == ".JPG" || extension == ".JPEG") {
    return Format::Jpeg;
  }
  if (extension == ".PNG") {
    return Format::Png;
  }
  if (IsMoreFormatsPicture(path)) {
    if (!kMoreFormatsBuilt) {
      throw LumoraError("No decoder for the file type of " + path + " in this build",
                        "HEIC, AVIF, WebP and TIFF pictures are not available in this build");
    }
    if (extension == ".WEBP") {
      return Format::Webp;
    }
    return extension == ".TIF" || extension == ".TIFF" ? Format::Tiff : Format::Heif;
  }
  throw LumoraError("No decoder for the file type of " + path, "not a BMP, JPEG or PNG picture");
}

// Reads the file and hands its picture to `sink`, the decoder chosen by the extension, not the
// content: a foreign content is the decoder's error. With `sourceHash`, the bytes read are fed to
// it, the whole file in its order.
void DecodeFile(const std::string &path, WorkBitmap &bitmap, RowSink &sink,
                EmbeddedProfile &profile, std::atomic<bool> *sourceRead,
                Sha256 *sourceHash = nullptr) {
  const Format format = FormatOf(path);
  // A file other than a BMP larger than this is read in chunks while it is decoded instead of whole
  // beforehand; the source then counts as read only once decoding is done.
  constexpr std::uint64_t kReadWholeLimit = std::uint64_t{16} << 20;
  bitmap.depth = ColorDepth::Millions;
  bitmap.damaged = false;
  bitmap.partTaken.clear();
  bitmap.toSrgb.Reset();
  bitmap.storedWidth = 0;
  bitmap.storedHeight = 0;
  UniqueFile file;
  std::uint64_t fileSize = 0;
  if (format != Format::Bmp) {
    file = OpenForReading(path);
    const std::optional<FileStatus> status =
        file.Valid() ? file.Status() : std::optional<FileStatus>();
    if (status && status->isRegular && status->size > kReadWholeLimit) {
      fileSize = status->size;
    } else {
      file = UniqueFile(); // read whole below, which also reports what went wrong
    }
  }
  if (fileSize == 0) {
    ReadWholeFile(path, bitmap.fileBuffer);
    if (sourceRead != nullptr) {
      *sourceRead = true;
    }
    if (bitmap.fileBuffer.empty()) {
      throw LumoraError("Empty file: " + path, "empty file");
    }
    if (sourceHash != nullptr) {
      sourceHash->Update(bitmap.fileBuffer.data(), bitmap.fileBuffer.size());
    }
  } else {
    bitmap.fileBuffer.clear();
    bitmap.fileBuffer.shrink_to_fit(); // a large picture's file is not kept in memory
  }
  const ByteSource bytes = fileSize == 0
                               ? ByteSource(bitmap.fileBuffer.data(), bitmap.fileBuffer.size())
                               : ByteSource(file, fileSize, sourceHash);
  switch (format) {
  case Format::Bmp:
    DecodeBmpRows(bitmap.fileBuffer.data(), bitmap.fileBuffer.size(), sink, &profile);
    break;
  case Format::Jpeg:
    DecodeJpegRows(bytes, sink, bitmap.damaged, &profile);
    break;
  case Format::Png:
    DecodePngRows(bytes, sink, &profile);
    break;
#if LUMORA_MORE_FORMATS
  case Format::Heif:
    DecodeHeifRows(bytes, sink, &profile);
    break;
  case Format::Webp:
    DecodeWebpRows(bytes, sink, bitmap.partTaken, &profile);
    break;
  case Format::Tiff:
    DecodeTiffRows(bytes, sink, bitmap.partTaken, &profile);
    break;
#else
  default:
    break; // FormatOf refused them
#endif
  }
  bytes.HashRest();
  if (sourceRead != nullptr) {
    *sourceRead = true;
  }
}

} // namespace

void LoadPicture(const std::string &path, WorkBitmap &bitmap, std::atomic<bool> *sourceRead) {
  ImageSink sink(bitmap);
  EmbeddedProfile profile;
  DecodeFile(path, bitmap, sink, profile, sourceRead);
  bitmap.toSrgb.Prepare(profile);
}

namespace {

// The rows of one picture on their way to its outputs (see ConvertPicture).
class PictureFlow : public RowSink {
public:
  PictureFlow(const PicturePlan &plan, WorkBitmap &bitmap, JpegPicture &output, JpegPicture &copy)
      : plan_(plan), bitmap_(bitmap), output_(output), copy_(copy) {}

  bool WantsOrientation() const override { return plan_.upright; }
  void Orient(Orientation orientation) override { orientation_ = orientation; }

  PixelSize Needed(int width, int height) override {
    bitmap_.storedWidth = width;
    bitmap_.storedHeight = height;
    PixelSize needed{width, height};
    if (plan_.outputLong > 0) {
      outputSize_ = StoredFit(width, height, plan_.outputLong, plan_.outputShort);
      needed = {outputSize_.width, outputSize_.height};
    }
    if (plan_.copyLong > 0) {
      copySize_ = StoredFit(width, height, plan_.copyLong, plan_.copyShort);
      needed.width = std::max(needed.width, copySize_.width);
      needed.height = std::max(needed.height, copySize_.height);
    }
    // Twice the fitted size: libjpeg's reduced inverse DCTs are no exact area average, and from
    // twice the size the stretch's own averaging keeps the outputs within a level of those
    // drawn from the full-size picture (a JPEG reduced to exactly the fitted size differs by
    // more than that once written).
    needed.width = static_cast<int>(std::min<std::int64_t>(width, std::int64_t{2} * needed.width));
    needed.height =
        static_cast<int>(std::min<std::int64_t>(height, std::int64_t{2} * needed.height));
    return needed;
  }

  void Begin(int width, int height, const EmbeddedProfile &profile) override {
    bitmap_.toSrgb.Prepare(profile);
    width_ = width;
    height_ = height;
    const bool fullSize = plan_.outputLong == 0;
    // The palette is chosen from the whole picture; a full-size output turned upright is encoded
    // from the whole picture, whose last stored row may be its first upright one.
    const bool turnWhole = fullSize && orientation_ != Orientation::AsStored;
    if (plan_.depth == ColorDepth::Hundreds) {
      CheckWholePicture("The picture to be brought to 256 colours", width, height);
    } else if (turnWhole) {
      CheckWholePicture("The picture to be turned upright at full size", width, height);
    }
    if (fullSize) {
      const UprightSize upright = UprightSizeOf(width, height, orientation_);
      encoder_.Start(upright.width, upright.height, plan_.quality, output_.encoded);
    } else {
      drawOutput_ = Start(outputResampler_, output_, outputSize_);
    }
    if (plan_.copyLong > 0) {
      drawCopy_ = Start(copyResampler_, copy_, copySize_);
    }
    keepWhole_ = plan_.depth == ColorDepth::Hundreds || turnWhole;
    if (keepWhole_) {
      bitmap_.Resize(width, height);
      kept_ = 0;
    }
  }

  void Rows(std::uint8_t *rows, int count, std::size_t stride) override {
    if (plan_.depth == ColorDepth::Thousands) {
      for (int i = 0; i < count; ++i) {
        ReduceRowTo565(rows + stride * static_cast<std::size_t>(i), width_);
      }
    }
    if (keepWhole_) {
      const std::size_t rowBytes = static_cast<std::size_t>(width_) * 3;
      for (int i = 0; i < count && kept_ < height_; ++i) {
        std::memcpy(bitmap_.Row(kept_++), rows + stride * static_cast<std::size_t>(i), rowBytes);
      }
      return;
    }
    Deliver(rows, count, stride);
  }

  void End() override {
    if (keepWhole_) {
      if (plan_.depth == ColorDepth::Hundreds) {
        ReduceToPalette(bitmap_, 256);
      }
      DeliverWhole();
    }
    if (plan_.outputLong == 0) {
      encoder_.Finish();
    } else if (drawOutput_) {
      outputResampler_.Finish();
      TurnUpright(output_, orientation_);
    }
    if (drawCopy_) {
      copyResampler_.Finish();
      TurnUpright(copy_, orientation_);
    }
    bitmap_.depth = plan_.depth;
  }

private:
  // The fit of the upright picture into the box, as the size the stored picture is stretched to:
  // sides exchanged where turning exchanges them. The stretched picture is turned at the end, so
  // only a picture of the fitted size is ever turned.
  FittedSize StoredFit(int width, int height, int longLimit, int shortLimit) const {
    const UprightSize upright = UprightSizeOf(width, height, orientation_);
    const FittedSize fit = FitSize(upright.width, upright.height, longLimit, shortLimit);
    return SwapsSides(orientation_) ? FittedSize{fit.height, fit.width} : fit;
  }

  // Starts a stretch onto `size`; a size of 0 (which FitSize does not give) leaves the picture
  // empty, and encoding it fails later.
  bool Start(RowResampler &resampler, JpegPicture &picture, FittedSize size) {
    picture.quality = plan_.quality;
    if (size.width <= 0 || size.height <= 0) {
      picture.Resize(std::max(0, size.width), std::max(0, size.height));
      return false;
    }
    resampler.Start(width_, height_, picture, size.width, size.height);
    return true;
  }

  // The kept picture to the outputs. At full size turned upright, the stretch of the copy takes
  // the stored rows (converted, as below) and the encoder the upright rows, gathered in bands.
  void DeliverWhole() {
    const std::size_t stride = static_cast<std::size_t>(width_) * 3;
    if (plan_.outputLong > 0 || orientation_ == Orientation::AsStored) {
      Deliver(bitmap_.pixels.data(), height_, stride);
      return;
    }
    for (int y = 0; y < height_; ++y) {
      bitmap_.toSrgb.ApplyToRow(bitmap_.Row(y), width_);
    }
    if (drawCopy_) {
      copyResampler_.Rows(bitmap_.pixels.data(), height_, stride);
    }
    constexpr int kBandRows = 16;
    const UprightSize upright = UprightSizeOf(width_, height_, orientation_);
    const std::size_t uprightStride = static_cast<std::size_t>(upright.width) * 3;
    std::vector<std::uint8_t> band(uprightStride * kBandRows);
    for (int y = 0; y < upright.height; y += kBandRows) {
      const int count = std::min(kBandRows, upright.height - y);
      UprightRows(bitmap_, orientation_, y, count, band.data());
      encoder_.Rows(band.data(), count, uprightStride);
    }
  }

  void Deliver(std::uint8_t *rows, int count, std::size_t stride) {
    if (plan_.outputLong == 0) {
      // At full size the rows are converted once; the copy is drawn from converted rows.
      for (int i = 0; i < count; ++i) {
        bitmap_.toSrgb.ApplyToRow(rows + stride * static_cast<std::size_t>(i), width_);
      }
      encoder_.Rows(rows, count, stride);
    } else if (drawOutput_) {
      outputResampler_.Rows(rows, count, stride);
    }
    if (drawCopy_) {
      copyResampler_.Rows(rows, count, stride);
    }
  }

  const PicturePlan &plan_;
  WorkBitmap &bitmap_;
  JpegPicture &output_;
  JpegPicture &copy_;
  FittedSize outputSize_;
  FittedSize copySize_;
  int width_ = 0;
  int height_ = 0;
  int kept_ = 0;
  Orientation orientation_ = Orientation::AsStored; // as the decoder found it, when asked
  bool keepWhole_ = false;
  bool drawOutput_ = false;
  bool drawCopy_ = false;
  // One set per picture, not per thread: with MinGW-w64, the storage of thread_local objects
  // can be freed before their destructors run at the end of a thread, and an encoder left
  // started by a failed picture then destroys libjpeg state that is gone.
  RowResampler outputResampler_;
  RowResampler copyResampler_;
  JpegRowEncoder encoder_;
};

} // namespace

void ConvertPicture(const std::string &path, const PicturePlan &plan, WorkBitmap &bitmap,
                    JpegPicture &output, JpegPicture &copy, std::atomic<bool> *sourceRead) {
  output.encoded.clear();
  PictureFlow flow(plan, bitmap, output, copy);
  EmbeddedProfile profile;
  Sha256 sourceHash;
  DecodeFile(path, bitmap, flow, profile, sourceRead, plan.hashSource ? &sourceHash : nullptr);
  if (plan.hashSource) {
    bitmap.sourceDigest = sourceHash.Finish();
  }
}

std::string PartTakenMark(const std::string &partTaken) {
  std::string mark = partTaken;
  if (!mark.empty() && mark[0] >= 'a' && mark[0] <= 'z') {
    mark[0] = static_cast<char>(mark[0] - 'a' + 'A');
  }
  return mark + ".";
}

void ReduceColors(WorkBitmap &bitmap, ColorDepth depth) {
  switch (depth) {
  case ColorDepth::Millions:
    break;
  case ColorDepth::Thousands:
    ReduceTo565(bitmap);
    break;
  case ColorDepth::Hundreds:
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

void WriteEncoded(const JpegPicture &picture, const std::string &path) {
  if (picture.encoded.empty()) {
    throw LumoraError("Nothing encoded to write: " + path);
  }
  OutputFile file(path);
  file.Write(picture.encoded.data(), picture.encoded.size());
  file.Commit();
}

void Rotate(const RgbImage &source, RgbImage &destination) {
  const int w = source.width;
  const int h = source.height;
  if (&source == &destination) {
    const RgbImage copy = source;
    Rotate(copy, destination);
    return;
  }
  destination.Resize(h, w);
  const std::uint8_t *s = source.pixels.data();
  std::uint8_t *d = destination.pixels.data();
  // In square tiles, so that the rows written to stay in the cache while a tile is done.
  constexpr int kTile = 32;
  for (int y0 = 0; y0 < h; y0 += kTile) {
    const int y1 = std::min(h, y0 + kTile);
    for (int x0 = 0; x0 < w; x0 += kTile) {
      const int x1 = std::min(w, x0 + kTile);
      for (int x = x0; x < x1; ++x) {
        std::uint8_t *to = d + static_cast<std::size_t>(w - 1 - x) * h * 3;
        for (int y = y0; y < y1; ++y) {
          // D(column y, row w-1-x) := S(column x, row y)
          const std::uint8_t *from = s + (static_cast<std::size_t>(y) * w + x) * 3;
          to[y * 3] = from[0];
          to[y * 3 + 1] = from[1];
          to[y * 3 + 2] = from[2];
        }
      }
    }
  }
}

void RotateJPG(JpegPicture &picture) {
  // The turned pixels go to a buffer kept for the next copy, which is about as large; the
  // picture's old buffer becomes that buffer.
  thread_local RgbImage turned;
  Rotate(picture, turned);
  picture.width = turned.width;
  picture.height = turned.height;
  picture.pixels.swap(turned.pixels);
}

} // namespace lumora

// The decode stage of a picture's pass: the file read whole or in chunks as the decoder goes,
// and its picture handed to a RowSink by the decoder that the file's extension names.
#include "picture/picture_decode.h"

#include "codecs/bmp_reader.h"
#include "codecs/jpeg_codec.h"
#include "codecs/png_codec.h"
#if LUMORA_MORE_FORMATS
#include "codecs/heif_codec.h"
#include "codecs/tiff_codec.h"
#include "codecs/webp_codec.h"
#endif
#include "codecs/byte_source.h"
#include "codecs/more_formats.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "common/picture_file.h"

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

} // namespace

void DecodePictureFile(const std::string &path, WorkBitmap &bitmap, RowSink &sink,
                       EmbeddedProfile &profile, std::atomic<bool> *sourceRead, bool keepDigest) {
  const Format format = FormatOf(path);
  // A file larger than this is read in chunks while it is decoded instead of whole beforehand;
  // the source then counts as read only once decoding is done.
  constexpr std::uint64_t kReadWholeLimit = std::uint64_t{16} << 20;
  bitmap.depth = ColourDepth::Millions;
  bitmap.damaged = false;
  bitmap.partTaken.clear();
  bitmap.toSrgb.Reset();
  bitmap.storedWidth = 0;
  bitmap.storedHeight = 0;
  bitmap.sourceDigest.reset();
  UniqueFile file = OpenForReading(path);
  std::uint64_t fileSize = 0;
  const std::optional<FileStatus> status =
      file.Valid() ? file.Status() : std::optional<FileStatus>();
  if (status && status->isRegular && status->size > kReadWholeLimit) {
    fileSize = status->size;
  } else {
    file = UniqueFile(); // read whole below, which also reports what went wrong
  }
  if (fileSize == 0) {
    ReadWholeFile(path, bitmap.fileBuffer);
    if (sourceRead != nullptr) {
      *sourceRead = true;
    }
    if (bitmap.fileBuffer.empty()) {
      throw LumoraError("Empty file: " + path, "empty file");
    }
  } else {
    bitmap.fileBuffer.clear();
    bitmap.fileBuffer.shrink_to_fit(); // a large picture's file is not kept in memory
  }
  const ByteSource bytes =
      fileSize == 0 ? ByteSource(bitmap.fileBuffer.data(), bitmap.fileBuffer.size(), keepDigest)
                    : ByteSource(file, fileSize, keepDigest);
  switch (format) {
  case Format::Bmp:
    DecodeBmpRows(bytes, sink, &profile);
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
  bitmap.sourceDigest = bytes.Digest();
  if (sourceRead != nullptr) {
    *sourceRead = true;
  }
}

} // namespace lumora

// The choices of one conversion run, as the main window's controls (or the command line) give
// them. A plain record: the run reads it, nothing stores it.
#pragma once

#include "common/option_ranges.h"
#include "picture/picture.h"

#include <optional>
#include <string>

namespace lumora {

enum class ReduceTo { None, Size640x480, Size800x600, Size1024x768 };

struct ConversionOptions {
  std::string SourceFolder;
  ReduceTo reduceTo = ReduceTo::Size640x480;
  int JpegQuality = kDefaultJpegQuality; // kJpegQualityRange
  ColourDepth colourDepth = ColourDepth::Millions;
  bool RenameAll = false;
  std::string BaseName = "Type File Name Here";
  bool CreatePdf = false;
  int PicturesPerPage = 1; // kPicturesPerPageRange
  bool PdfFileNames = false;
  bool CreateZip = false;
  bool WriteChecksums = false; // the checksum list "Lumora.sha256" of the run's files
  // The photo log "Lumora.csv": each source with its hash, capture facts and outputs; with the
  // book, also its "Photo log" pages.
  bool WritePhotoLog = false;
  // Turns each picture upright as its camera orientation tag asks (JPEG); off, pictures are
  // written as stored.
  bool TurnUpright = false;
  // Also converts the HEIC, AVIF, WebP and TIFF files of the folder (IsMoreFormatsPicture); off,
  // the run takes exactly the BMP, JPEG and PNG files.
  bool MoreFormats = false;

  // Whether the run keeps the SHA-256 of each source as it is read and of each output as it is
  // written, which the checksum list and the photo log both give.
  bool KeepsDigests() const { return WriteChecksums || WritePhotoLog; }

  // What is wrong with the numeric choices, or nothing when each lies in its range.
  std::optional<std::string> Validate() const {
    if (!kJpegQualityRange.Contains(JpegQuality)) {
      return "JPEG quality " + std::to_string(JpegQuality) + " is not " + kJpegQualityRange.Text();
    }
    if (!kPicturesPerPageRange.Contains(PicturesPerPage)) {
      return "pictures per page " + std::to_string(PicturesPerPage) + " is not " +
             kPicturesPerPageRange.Text();
    }
    return std::nullopt;
  }
};

// Width and height of the size box; {0, 0} for None.
struct BoxSize {
  int width = 0;
  int height = 0;
};
inline BoxSize BoxOf(ReduceTo reduceTo) {
  switch (reduceTo) {
  case ReduceTo::Size640x480:
    return {640, 480};
  case ReduceTo::Size800x600:
    return {800, 600};
  case ReduceTo::Size1024x768:
    return {1024, 768};
  case ReduceTo::None:
    break;
  }
  return {0, 0};
}

} // namespace lumora

// The picture operations of one conversion: decode, colour depth, fit, render, encode.
#pragma once

#include "codecs/colour_profile.h"
#include "common/file_system.h"
#include "common/option_ranges.h"
#include "common/rgb_image.h"
#include "common/sha256.h"
#include "picture/resample.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

enum class ColourDepth { Millions, Thousands, Hundreds };

// The decoded working picture of a run: made once, decoded into again for every picture.
struct WorkBitmap : RgbImage {
  ColourDepth depth = ColourDepth::Millions;
  bool damaged = false; // the last decode made up lost parts of the picture (a damaged JPEG)
  // What the last decode took of a file that holds more than one picture ("first page of 3
  // only"); empty when it took the whole file.
  std::string partTaken;
  std::vector<unsigned char> fileBuffer; // the source file's bytes, reused between pictures
  // From the picture's embedded profile to sRGB, applied to each output after scaling (a few
  // hundred thousand pixels instead of all of them); inactive for untagged and sRGB pictures.
  SrgbConversion toSrgb;
  // The SHA-256 of the source file's bytes as the last decode read them, when its plan asked.
  std::optional<Sha256Digest> sourceDigest;
  // The picture's own size as stored in the file the last decode read (before any turn).
  int storedWidth = 0;
  int storedHeight = 0;
};

// One output image with its JPEG quality.
struct JpegPicture : RgbImage {
  int quality = kDefaultJpegQuality;
  std::vector<unsigned char> encoded; // reused encoder output
};

// What one worker reuses from picture to picture: made once per worker and passed in, so that
// nothing is kept per thread (MinGW-w64 frees thread storage before its destructors run).
struct PictureWorkspace {
  WorkBitmap bitmap;               // the decode's buffers; the picture when held whole
  PreparedConversions conversions; // to sRGB, by profile
  RowResampler outputStretch;      // the fitted output's
  RowResampler copyStretch;        // the picture book copy's
  RgbImage turnSpare;              // the buffer a turn is made in
};

struct FittedSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const FittedSize &, const FittedSize &) = default;
};

// Decodes the file into `bitmap`, the decoder chosen by the extension (.bmp, .jpg or .jpeg, .png,
// and where the build has them .heic, .heif, .hif, .avif, .webp, .tif, .tiff; any letter case).
// Throws LumoraError for other extensions and for unreadable or foreign content, with a short
// reason (LumoraError::Reason) such as "not a JPEG picture". `sourceRead`, when given, is set once
// the file has been read, before it is decoded.
void LoadPicture(const std::string &path, WorkBitmap &bitmap,
                 std::atomic<bool> *sourceRead = nullptr);

// The log's mark for a file of which only a part was converted: "First page of 3 only.".
std::string PartTakenMark(const std::string &partTaken);

// What one pass over a picture makes: the output, fitted into a box or at full size, and
// optionally the picture book's copy fitted into its frame.
struct PicturePlan {
  ColourDepth depth = ColourDepth::Millions;
  int quality = kDefaultJpegQuality;
  int outputLong = 0; // the output's box (long and short side); 0: the output at full size
  int outputShort = 0;
  int copyLong = 0; // the copy's frame; 0: no copy
  int copyShort = 0;
  bool keepSourceDigest = false; // the source file's SHA-256 into WorkBitmap::sourceDigest
  // Turn the picture upright as its camera orientation asks (a JPEG's Exif tag; a picture
  // without one stays as stored). Off: the tag is not even read.
  bool upright = false;
};

// Decodes the picture once, in bands of rows, and makes the plan's outputs from the rows as they
// come: the colour depth per row (the 256-colour palette, chosen from the whole picture, keeps
// the picture whole, within kWholePictureLimit), then each output's stretch, which keeps only
// the rows of its filter's window. A JPEG that is only reduced is decoded at the smallest of
// libjpeg's scales that still gives twice the size the outputs need (or the full size).
//  - A fitted output is drawn into `output` (quality set), still to be converted with
//    bitmap.toSrgb. A full-size output is converted row by row and encoded into
//    output.encoded in the same pass, and so is the copy drawn from converted rows.
//  - The copy is drawn into `copy` (quality set); it is still to be converted with bitmap.toSrgb
//    unless the output is at full size.
// Sizes come from FitSize on the picture's own size, so they do not depend on the scale. With
// `upright` the sizes are fitted to the upright picture and the outputs are upright: the fitted
// output and the copy are drawn from the stored rows and turned once drawn; a full-size output
// that needs turning is encoded from the picture held whole (within kWholePictureLimit). The
// picture is never held whole at full size except for the palette and that turn. The stages
// are in picture_stages.h. workspace.bitmap gives its file buffer, damage flag and colour
// conversion; `sourceRead` as for LoadPicture. Throws LumoraError like LoadPicture.
void ConvertPicture(const std::string &path, const PicturePlan &plan, PictureWorkspace &workspace,
                    JpegPicture &output, JpegPicture &copy,
                    std::atomic<bool> *sourceRead = nullptr);

// Brings the picture to 24 (no change), 16 (5-6-5) or 8 bits (a palette of at most 256
// colours chosen for the picture), without dithering.
void ReduceColours(WorkBitmap &bitmap, ColourDepth depth);

// Long side to `longLimit`, short side to `shortLimit`: ratio = the larger of the two ratios,
// in double precision; each side rounded to nearest, halves to even, and at least 1, so that a
// very thin picture (20000 by 10) still gives a picture (640 by 1). 0 by 0 for an empty picture.
FittedSize FitSize(int width, int height, int longLimit, int shortLimit);

// The whole of `bitmap` stretched into the whole of `picture` at nw x nh; quality := q.
void RenderJpeg(const RgbImage &bitmap, JpegPicture &picture, int nw, int nh, int quality);

// Encodes `picture` and writes it to `path` (created or replaced; never left half-written).
// Throws LumoraError when it cannot be encoded (0 width or height) or written.
void SaveJpeg(JpegPicture &picture, const std::string &path);

// The two halves of SaveJpeg, so that a picture can be encoded ahead on another thread and its
// file written later. EncodePicture fills picture.encoded (throws for 0 width or height);
// WriteEncoded writes it to `path` (created or replaced; never left half-written), with the
// SHA-256 of the file's bytes when asked to keep it.
void EncodePicture(JpegPicture &picture);
WrittenFile WriteEncoded(const JpegPicture &picture, const std::string &path,
                         bool keepDigest = false);

} // namespace lumora

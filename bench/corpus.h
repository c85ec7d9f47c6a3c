// The benchmark's picture corpus: deterministic photo-like JPEG files shaped like a camera's
// (4:2:0, quality 92, an EXIF block with make, model, orientation and date in place of JFIF).
#pragma once

#include "common/rgb_image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumora::bench {

// An APP1 segment (marker included) holding a little-endian TIFF/EXIF block with Make, Model,
// Orientation and DateTime in IFD0.
std::vector<unsigned char> ExifSegment(const std::string &make, const std::string &model,
                                       int orientation, const std::string &dateTime);

// Smooth colour gradients, mid-frequency texture and sensor-like noise, the same for the same
// seed.
void PhotoLikePicture(int width, int height, std::uint32_t seed, RgbImage &out);

// The camera-style file: SOI, the EXIF segment, then the encoded picture without its JFIF APP0.
std::vector<unsigned char> CameraJpeg(const RgbImage &picture, int quality,
                                      const std::vector<unsigned char> &exif);

struct CorpusSet {
  std::string folder; // holds only this set's pictures
  int width = 0;
  int height = 0;
  std::vector<std::string> files; // full paths, in name order
  std::uint64_t bytes = 0;
};

// Makes `count` pictures of width x height in `folder` unless a complete set of the same
// parameters is already there (a stamp file records them).
CorpusSet EnsureCorpusSet(const std::string &folder, int count, int width, int height,
                          std::uint32_t seedBase);

} // namespace lumora::bench

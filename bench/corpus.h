// The benchmark's picture corpus: deterministic photo-like JPEG files shaped like a camera's
// (4:2:0, quality 92, an EXIF block with make, model, orientation and date in place of JFIF).
#pragma once

#include "common/rgb_image.h"

#include <cstdint>
#include <memory>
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

// The same picture one row at a time, top to bottom, for pictures too large to hold.
class PhotoLikeRows {
public:
  PhotoLikeRows(int width, int height, std::uint32_t seed);
  ~PhotoLikeRows();
  PhotoLikeRows(const PhotoLikeRows &) = delete;
  PhotoLikeRows &operator=(const PhotoLikeRows &) = delete;
  // The next row's width * 3 bytes of RGB.
  void Next(std::uint8_t *row);

private:
  struct Waves;
  int width_;
  int height_;
  int y_ = 0;
  float base_ = 0;
  std::uint32_t state_ = 0;
  std::vector<float> luma_;
  std::unique_ptr<Waves> waves_;
};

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

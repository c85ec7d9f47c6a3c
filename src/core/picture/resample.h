// The stretch of a whole picture onto a whole target size: an exact area average when reducing,
// pixel-centre bilinear interpolation when enlarging, a plain copy at the same size.
#pragma once

#include "common/rgb_image.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumora {

// How one axis of the target is made from the source axis: for target position d, the source
// positions first[d] .. first[d] + count[d] - 1, weighted by weights[offset[d] ...]; the weights
// of one position add up to exactly `total`.
struct AxisFilter {
  int sourceSize = 0;
  int targetSize = 0;
  int total = 0;
  std::vector<int> first;
  std::vector<int> count;
  std::vector<int> offset;
  std::vector<std::int32_t> weights;
};

// Reducing (target < source): each target pixel is the average of the source interval
// [d * source / target, (d + 1) * source / target), partly covered pixels weighted by the
// covered fraction. Enlarging: linear interpolation between the two source pixels around the
// target pixel's centre (edges repeat). Same size: each pixel weighs `total`.
AxisFilter MakeAxisFilter(int sourceSize, int targetSize, int total);

// `target` becomes width x height and holds the whole of `source` stretched onto it. Both sizes
// must be positive. Its filter tables are made for the call; a RowResampler keeps its own from
// picture to picture.
void ResampleImage(const RgbImage &source, RgbImage &target, int width, int height);

// The same stretch fed with the source rows in bands, top to bottom: each target row is made as
// soon as the rows its filter draws on have come, and only those rows are kept (at most the
// filter's window, a few rows when reducing, two when enlarging). The results are those of
// ResampleImage.
class RowResampler {
public:
  RowResampler();
  ~RowResampler();
  RowResampler(const RowResampler &) = delete;
  RowResampler &operator=(const RowResampler &) = delete;

  // `target` becomes width x height; it must outlive the rows. Both sizes must be positive.
  void Start(int sourceWidth, int sourceHeight, RgbImage &target, int width, int height);
  void Rows(const std::uint8_t *rows, int count, std::size_t stride);
  // Checks that every source row came (every target row is then made).
  void Finish();

  // The most source rows held at once since Start, and the window they are bounded by.
  int MostRowsHeld() const { return mostHeld_; }
  int Window() const { return window_; }

private:
  struct Scratch;
  std::unique_ptr<Scratch> scratch_;
  std::vector<std::uint8_t> ring_; // the window's rows, row r at r % window
  RgbImage *target_ = nullptr;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  int received_ = 0;
  int nextTarget_ = 0;
  int window_ = 0;
  int mostHeld_ = 0;
  bool copy_ = false;
};

// Lets ResampleImage use AVX2 where the processor has it (the default) or keeps it to the plain
// SSE2/portable code, so that tests and measurements can exercise both; the results are equal.
void AllowWideVectors(bool allowed);

} // namespace lumora

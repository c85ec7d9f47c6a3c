// The stretch of a whole picture onto a whole target size: an exact area average when reducing,
// pixel-centre bilinear interpolation when enlarging, a plain copy at the same size.
#pragma once

#include "common/rgb_image.h"

#include <cstdint>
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
// must be positive. Scratch memory is kept per thread and reused, so repeated calls of the
// same size allocate nothing.
void ResampleImage(const RgbImage &source, RgbImage &target, int width, int height);

// Lets ResampleImage use AVX2 where the processor has it (the default) or keeps it to the plain
// SSE2/portable code, so that tests and measurements can exercise both; the results are equal.
void AllowWideVectors(bool allowed);

} // namespace lumora

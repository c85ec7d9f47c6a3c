// The stretch of RenderJpeg, tested by properties (flat stays flat, brightness and symmetry are
// kept, no aliasing) and against a direct double-precision evaluation of its definition.
#include "picture/picture.h"
#include "picture/resample.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace lumora {
namespace {

// The function is called in a fixed order, by row, then pixel, then channel. Callers that draw
// from a seeded generator therefore get the same picture on every run.
RgbImage MakeImage(int w, int h, const std::function<std::uint8_t(int x, int y, int c)> &value) {
  RgbImage image;
  image.Resize(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        image.Row(y)[x * 3 + c] = value(x, y, c);
      }
    }
  }
  return image;
}

// Each call starts with a new JpegPicture, so nothing is carried over from an earlier stretch.
// Returning it as an RgbImage drops the quality and keeps size and pixels.
RgbImage Stretch(const RgbImage &source, int w, int h) {
  JpegPicture picture;
  RenderJpeg(source, picture, w, h, 90);
  EXPECT_EQ(picture.width, w);
  EXPECT_EQ(picture.height, h);
  EXPECT_EQ(picture.pixels.size(), static_cast<std::size_t>(w) * h * 3);
  return picture;
}

double Mean(const RgbImage &image, int channel) {
  double sum = 0;
  // Stepping by 3 over the whole buffer stays on one channel only because rows have no padding.
  for (std::size_t i = channel; i < image.pixels.size(); i += 3) {
    sum += image.pixels[i];
  }
  return sum / (static_cast<double>(image.width) * image.height);
}

// One axis of the definition: (source index, weight) pairs for target position d.
std::vector<std::pair<int, double>> ReferenceTaps(int n, int m, int d) {
  std::vector<std::pair<int, double>> taps;
  // For n = 5 and m = 2, target 0 covers [0, 2.5): sources 0 and 1 weigh 1 / 2.5 = 0.4 each and
  // source 2 weighs 0.5 / 2.5 = 0.2. Target 1 takes the other half of source 2.
  if (m < n) { // area average of [d*n/m, (d+1)*n/m)
    const double lo = static_cast<double>(d) * n / m;
    const double hi = static_cast<double>(d + 1) * n / m;
    // The test against n keeps the index inside the source even if rounding puts hi slightly above
    // n.
    for (int i = static_cast<int>(std::floor(lo)); i < n && i < hi; ++i) {
      const double overlap = std::min(hi, i + 1.0) - std::max(lo, static_cast<double>(i));
      if (overlap > 0) {
        taps.emplace_back(i, overlap / (hi - lo));
      }
    }
  } else { // linear interpolation at the pixel centre
    // For n = 2 and m = 4, target 1 has its centre at 1.5 * 2 / 4 - 0.5 = 0.25, so the weights are
    // 0.75 and 0.25. Target 0 would lie at -0.25 and is clamped to 0, which repeats the edge
    // pixel. With m equal to n the centre is d itself, a plain copy.
    const double centre = std::clamp((d + 0.5) * n / m - 0.5, 0.0, n - 1.0);
    const int i0 = static_cast<int>(std::floor(centre));
    // At the last source pixel both taps name the same index, and the second has weight 0.
    const int i1 = std::min(i0 + 1, n - 1);
    taps.emplace_back(i0, 1.0 - (centre - i0));
    taps.emplace_back(i1, centre - i0);
  }
  return taps;
}

struct SizeCase {
  // Source width and height, then target width and height. The two axes are independent, so one
  // case can reduce across and enlarge down, as 20x30 to 7x45 does.
  int sw, sh, tw, th;
};

class StretchSizes : public ::testing::TestWithParam<SizeCase> {};

// Reductions by non-integer and integer ratios, enlargements, mixed, thin, same size.
INSTANTIATE_TEST_SUITE_P(Sizes, StretchSizes,
                         ::testing::Values(SizeCase{37, 23, 10, 7}, SizeCase{100, 75, 16, 12},
                                           SizeCase{64, 48, 32, 24}, SizeCase{13, 9, 40, 31},
                                           SizeCase{20, 30, 7, 45}, SizeCase{1, 1, 5, 3},
                                           SizeCase{300, 2, 17, 1}, SizeCase{1001, 40, 160, 7},
                                           SizeCase{5, 211, 3, 8}, SizeCase{33, 17, 33, 17},
                                           SizeCase{33, 17, 32, 17}));

TEST_P(StretchSizes, MatchesTheDefinitionWithinOneLevel) {
  const SizeCase s = GetParam();
  // The seed comes from the sizes, so a failing case meets the same noise again on the next run.
  std::mt19937 random(s.sw * 1000 + s.th);
  const RgbImage source =
      MakeImage(s.sw, s.sh, [&](int, int, int) { return static_cast<std::uint8_t>(random()); });
  const RgbImage target = Stretch(source, s.tw, s.th);
  int worst = 0;
  for (int y = 0; y < s.th; ++y) {
    const auto rows = ReferenceTaps(s.sh, s.th, y);
    for (int x = 0; x < s.tw; ++x) {
      const auto columns = ReferenceTaps(s.sw, s.tw, x);
      for (int c = 0; c < 3; ++c) {
        double expected = 0;
        for (const auto &[sy, wy] : rows) {
          for (const auto &[sx, wx] : columns) {
            // The stretch is separable: a source pixel's weight is the product of its row and
            // column weights. The sum stays in double, so the reference itself is never rounded to
            // a level.
            expected += wy * wx * source.Row(sy)[sx * 3 + c];
          }
        }
        // Rounding the difference up makes 1.2 count as 2 and fail. Taking off 1e-9 first keeps
        // floating-point noise on a difference of exactly 1 from doing the same.
        worst = std::max(worst, static_cast<int>(std::ceil(
                                    std::abs(target.Row(y)[x * 3 + c] - expected) - 1e-9)));
      }
    }
  }
  EXPECT_LE(worst, 1);
}

TEST_P(StretchSizes, VectorPathsAgree) {
  const SizeCase s = GetParam();
  std::mt19937 random(s.sw + s.tw);
  const RgbImage source =
      MakeImage(s.sw, s.sh, [&](int, int, int) { return static_cast<std::uint8_t>(random()); });
  const RgbImage wide = Stretch(source, s.tw, s.th);
  // This switch outlives the call, so it is set back right after the narrow run. Otherwise the
  // tests that follow would run without wide vectors.
  AllowWideVectors(false);
  const RgbImage narrow = Stretch(source, s.tw, s.th);
  AllowWideVectors(true);
  // The paths must agree to the byte, with no tolerance, so a picture does not depend on which of
  // them rendered it.
  EXPECT_EQ(wide.pixels, narrow.pixels);
}

// Fed in bands of rows (one at a time, bands that do not divide the height, all at once), the
// stretch gives the whole picture's result while holding no more source rows than its vertical
// filter spans: a few when reducing, two when enlarging, none at the same size.
TEST_P(StretchSizes, RowByRowIsTheSameAndHoldsOnlyItsWindow) {
  const SizeCase s = GetParam();
  std::mt19937 random(s.sh * 7 + s.tw);
  const RgbImage source =
      MakeImage(s.sw, s.sh, [&](int, int, int) { return static_cast<std::uint8_t>(random()); });
  const RgbImage whole = Stretch(source, s.tw, s.th);
  // Reducing 23 rows to 7 makes each target row cover 3.29 source rows, which can touch five: 23 /
  // 7 + 2 = 5. Enlarging interpolates between two rows. With equal heights but another width, one
  // row is enough.
  const int window = s.th < s.sh ? s.sh / s.th + 2 : (s.th > s.sh ? 2 : 1);
  for (const int band : {1, 7, 16, s.sh}) {
    RowResampler resampler;
    RgbImage target;
    resampler.Start(s.sw, s.sh, target, s.tw, s.th);
    for (int y = 0; y < s.sh; y += band) {
      // The last band may be shorter: 23 rows in bands of 7 arrive as 7, 7, 7 and 2. The last
      // argument is the distance between rows in bytes.
      resampler.Rows(source.Row(y), std::min(band, s.sh - y), static_cast<std::size_t>(s.sw) * 3);
    }
    resampler.Finish();
    EXPECT_EQ(target.pixels, whole.pixels) << "bands of " << band;
    EXPECT_LE(resampler.MostRowsHeld(), resampler.Window());
    if (s.sw == s.tw && s.sh == s.th) {
      // A window of 0 needs both sides unchanged. 33x17 to 32x17 still has to be filtered across
      // and falls under the limit below.
      EXPECT_EQ(resampler.Window(), 0);
    } else {
      EXPECT_LE(resampler.Window(), window);
    }
  }
}

TEST(RowResampler, TooFewOrTooManyRowsFail) {
  const RgbImage source = MakeImage(8, 6, [](int x, int y, int) { return x * 10 + y; });
  RowResampler resampler;
  RgbImage target;
  resampler.Start(8, 6, target, 3, 2);
  // Five of the six rows are given, at 8 * 3 = 24 bytes each.
  resampler.Rows(source.Row(0), 5, 24);
  EXPECT_THROW(resampler.Finish(), LumoraError);
  // The failed Finish must leave the resampler usable: the missing sixth row completes the picture
  // and the second Finish passes. One row more is then refused.
  resampler.Rows(source.Row(5), 1, 24);
  resampler.Finish();
  EXPECT_THROW(resampler.Rows(source.Row(0), 1, 24), LumoraError);
}

TEST_P(StretchSizes, FlatPictureStaysFlat) {
  const SizeCase s = GetParam();
  for (const std::uint8_t level : {0, 1, 128, 254, 255}) {
    const RgbImage source = MakeImage(s.sw, s.sh, [&](int, int, int c) {
      // The middle channel holds the complement, for example 0, 255, 0 at level 0, so mixing up
      // channels shows even in a flat picture.
      return static_cast<std::uint8_t>(c == 1 ? 255 - level : level);
    });
    const RgbImage target = Stretch(source, s.tw, s.th);
    for (std::size_t i = 0; i < target.pixels.size(); ++i) {
      // Exact equality requires weights that add up to exactly one; a small shortfall would turn
      // 255 into 254. ASSERT stops at the first wrong byte instead of reporting thousands.
      ASSERT_EQ(target.pixels[i], i % 3 == 1 ? 255 - level : level) << "byte " << i;
    }
  }
}

TEST_P(StretchSizes, MirrorSymmetryIsKept) {
  // A half-pixel shift or a one-sided rounding breaks the symmetry.
  const SizeCase s = GetParam();
  const RgbImage source = MakeImage(s.sw, s.sh, [&](int x, int y, int c) {
    // The distance to the nearer edge makes the source symmetric: a width of 5 gives 0, 1, 2, 1,
    // 0. The factors and the modulo below then make neighbouring pixels differ strongly, so a
    // small shift becomes visible.
    const int mx = std::min(x, s.sw - 1 - x);
    const int my = std::min(y, s.sh - 1 - y);
    return static_cast<std::uint8_t>((mx * 37 + my * 59 + c * 80) % 256);
  });
  const RgbImage target = Stretch(source, s.tw, s.th);
  for (int y = 0; y < s.th; ++y) {
    for (int x = 0; x < s.tw; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int v = target.Row(y)[x * 3 + c];
        EXPECT_NEAR(v, target.Row(y)[(s.tw - 1 - x) * 3 + c], 1) << x << "," << y;
        EXPECT_NEAR(v, target.Row(s.th - 1 - y)[x * 3 + c], 1) << x << "," << y;
      }
    }
  }
}

TEST(Stretch, ReductionKeepsMeanBrightness) {
  std::mt19937 random(7);
  const RgbImage noise =
      MakeImage(1201, 901, [&](int, int, int) { return static_cast<std::uint8_t>(random()); });
  const RgbImage pattern = MakeImage(1201, 901, [](int x, int y, int c) {
    // Blocks of 3x5 pixels alternate between 0 and 200. The largest sum is 200 + 40 + 6 = 246, so
    // the cast never wraps.
    return static_cast<std::uint8_t>(((x / 3 + y / 5) % 2) * 200 + c * 20 + (x * y) % 7);
  });
  for (const RgbImage *source : {&noise, &pattern}) {
    // None of these sizes divides 1201x901 evenly, so source pixels are shared between targets.
    // Shares that do not add up would shift the mean.
    for (const auto &[w, h] : {std::pair{640, 480}, std::pair{187, 140}, std::pair{17, 13}}) {
      const RgbImage target = Stretch(*source, w, h);
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(Mean(target, c), Mean(*source, c), 1.0) << w << "x" << h;
      }
    }
  }
}

TEST(Stretch, OnePixelCheckerboardHalvedIsFlatGrey) {
  const RgbImage board =
      MakeImage(640, 480, [](int x, int y, int) { return (x + y) % 2 == 0 ? 255 : 0; });
  const RgbImage target = Stretch(board, 320, 240);
  const auto [low, high] = std::minmax_element(target.pixels.begin(), target.pixels.end());
  // Each target pixel averages two white and two black pixels, 510 / 4 = 127.5, so both
  // neighbouring levels are accepted. Skipping source pixels instead of averaging would give 0 or
  // 255.
  EXPECT_GE(*low, 127);
  EXPECT_LE(*high, 128);
}

TEST(Stretch, EdgeStaysInTheMiddleWhenReducing) {
  // Black left half, white right half; 4000 -> 640 puts the edge exactly between 319 and 320.
  const RgbImage source = MakeImage(4000, 30, [](int x, int, int) { return x < 2000 ? 0 : 255; });
  const RgbImage target = Stretch(source, 640, 5);
  for (int y = 0; y < 5; ++y) {
    // At 4000 / 640 = 6.25 source pixels per target, pixel 319 covers [1993.75, 2000) and pixel
    // 320 starts at 2000. Neither mixes black and white, so the values must be exact.
    EXPECT_EQ(target.Row(y)[319 * 3], 0);
    EXPECT_EQ(target.Row(y)[320 * 3], 255);
    EXPECT_EQ(target.Row(y)[0], 0);
    EXPECT_EQ(target.Row(y)[639 * 3 + 2], 255);
  }
}

TEST(Stretch, EnlargingIsSmooth) {
  // A ramp enlarged 2x stays monotonic with steps no larger than half the source step, and its
  // interior follows the centre-aligned line exactly.
  const RgbImage ramp = MakeImage(320, 240, [](int x, int y, int c) {
    // Red rises by at most one level per source pixel, since 255 / 319 is below 1. After doubling,
    // a step is therefore 0 or 1 once rounded.
    return static_cast<std::uint8_t>(c == 0 ? (x * 255) / 319 : (c == 1 ? y : 100));
  });
  const RgbImage target = Stretch(ramp, 640, 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 1; x < 640; ++x) {
      const int step = target.Row(y)[x * 3] - target.Row(y)[(x - 1) * 3];
      ASSERT_GE(step, 0);
      ASSERT_LE(step, 1);
    }
  }
  const auto level = [](int i) { return static_cast<double>((i * 255) / 319); };
  // The outermost pixels are left out because their centres, -0.25 and 319.25, lie outside the
  // source and are clamped. The formula below has no clamp.
  for (int x = 1; x < 639; ++x) {
    const double centre = (x + 0.5) / 2 - 0.5;
    const int i0 = static_cast<int>(std::floor(centre));
    const double expected = level(i0) * (1 - (centre - i0)) + level(i0 + 1) * (centre - i0);
    // Red does not depend on y, so the first row stands for all of them.
    EXPECT_NEAR(target.Row(0)[x * 3], expected, 1.0) << x;
  }
}

TEST(Stretch, SameSizeIsACopy) {
  std::mt19937 random(3);
  // Noise makes the slightest smoothing or shift visible, which a flat or gentle picture could
  // hide.
  const RgbImage source =
      MakeImage(57, 31, [&](int, int, int) { return static_cast<std::uint8_t>(random()); });
  EXPECT_EQ(Stretch(source, 57, 31).pixels, source.pixels);
}

TEST(Stretch, ReusedPictureAndScratchGiveTheSameResult) {
  // Alternating sizes through one picture: cached filter tables must follow the sizes.
  std::mt19937 random(11);
  const RgbImage a =
      MakeImage(90, 60, [&](int, int, int) { return static_cast<std::uint8_t>(random()); });
  const RgbImage b =
      MakeImage(61, 80, [&](int, int, int) { return static_cast<std::uint8_t>(random()); });
  // These references come from pictures of their own, so they cannot be affected by the reuse
  // below.
  const RgbImage aSmall = Stretch(a, 30, 20);
  const RgbImage bSmall = Stretch(b, 30, 20);
  JpegPicture reused;
  for (int i = 0; i < 2; ++i) {
    RenderJpeg(a, reused, 30, 20, 80);
    EXPECT_EQ(reused.pixels, aSmall.pixels);
    // The target size stays at 30x20 while the source changes from 90x60 to 61x80. A filter table
    // remembered by target size alone would give wrong pixels here.
    RenderJpeg(b, reused, 30, 20, 80);
    EXPECT_EQ(reused.pixels, bSmall.pixels);
    // This narrows the picture and makes it taller, so the second round has to return from other
    // buffer sizes and filters.
    RenderJpeg(b, reused, 45, 90, 80);
    EXPECT_EQ(reused.width, 45);
  }
}

TEST(Stretch, ZeroTargetGivesAnEmptyPictureAndEmptySourceFails) {
  const RgbImage source = MakeImage(10000, 3, [](int, int, int) { return 9; });
  JpegPicture picture;
  // A zero side is a valid request: the width and quality are still stored, but there are no
  // pixels. An empty source or a negative side throws instead.
  RenderJpeg(source, picture, 640, 0, 75);
  EXPECT_EQ(picture.width, 640);
  EXPECT_EQ(picture.height, 0);
  EXPECT_TRUE(picture.pixels.empty());
  EXPECT_EQ(picture.quality, 75);

  const RgbImage empty;
  EXPECT_THROW(RenderJpeg(empty, picture, 10, 10, 90), LumoraError);
  EXPECT_THROW(RenderJpeg(source, picture, -1, 10, 90), LumoraError);
}

TEST(AxisFilter, WeightsAddUpExactlyAndStayInsideTheSource) {
  // The pairs cover reductions, enlargements, a single source pixel, a single target pixel and
  // equal lengths.
  for (const auto &[n, m] : {std::pair{4000, 640}, std::pair{3000, 707}, std::pair{7, 1000},
                             std::pair{1, 9}, std::pair{9, 1}, std::pair{480, 480}}) {
    // The weights are integers with 16384 standing for one. Rounding each share alone is not
    // enough: 9 to 1 gives 1820.44 per pixel, and 9 * 1820 = 16380 is four short.
    const AxisFilter f = MakeAxisFilter(n, m, 16384);
    for (int d = 0; d < m; ++d) {
      int sum = 0;
      // Target d uses count[d] weights starting at offset[d] in the shared array. The first
      // belongs to source position first[d] and the others to the positions after it, so first +
      // count must not pass n.
      for (int k = 0; k < f.count[d]; ++k) {
        EXPECT_GE(f.weights[f.offset[d] + k], 0);
        sum += f.weights[f.offset[d] + k];
      }
      EXPECT_EQ(sum, 16384) << n << "->" << m << " at " << d;
      EXPECT_GE(f.first[d], 0);
      EXPECT_LE(f.first[d] + f.count[d], n);
    }
  }
}

} // namespace
} // namespace lumora

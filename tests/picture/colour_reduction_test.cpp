// ReduceColours: 5-6-5 levels for Thousands, at most 256 well-chosen colours for Hundreds.
#include "picture/colour_reduction.h"
#include "picture/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <tuple>

namespace lumora {
namespace {

// Smooth gradients with noise: far more than 256 colours, like a photograph.
WorkBitmap PhotoLike(int w, int h, unsigned seed) {
  WorkBitmap image;
  image.Resize(w, h);
  // The seed fixes the sequence the engine produces, so a failing picture can be made again by
  // running the test once more.
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(-6, 6);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t *p = image.Row(y) + x * 3;
      // Red climbs with x and green with y, both staying below 255 because x < w and y < h; blue
      // is a sine wave that swings between about 38 and 218.
      const int base[3] = {x * 255 / w, y * 255 / h,
                           128 + static_cast<int>(90 * std::sin(x * 20.0 / w))};
      for (int c = 0; c < 3; ++c) {
        // Without the clamp, noise of -6 on a base of 0 would wrap to 250 in the cast and put a
        // bright speck in a dark area.
        p[c] = static_cast<std::uint8_t>(std::clamp(base[c] + noise(random), 0, 255));
      }
    }
  }
  return image;
}

// Counts by marking one flag per possible 24-bit colour, so the cost of the table is the same for
// a tiny picture as for a large one. The pixel bytes must come in whole triples, since each step
// reads three.
std::size_t DistinctColours(const RgbImage &image) {
  std::vector<bool> seen(1 << 24);
  std::size_t count = 0;
  for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
    const std::uint32_t c =
        (image.pixels[i] << 16) | (image.pixels[i + 1] << 8) | image.pixels[i + 2];
    count += seen[c] ? 0 : 1;
    seen[c] = true;
  }
  return count;
}

// Averages the absolute difference over channel bytes, not over pixels. Both images need the same
// size, as only the length of `a` bounds the loop, and an empty one would divide zero by zero.
double MeanError(const RgbImage &a, const RgbImage &b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    sum += std::abs(a.pixels[i] - b.pixels[i]);
  }
  return sum / static_cast<double>(a.pixels.size());
}

TEST(ReduceColours, MillionsLeavesThePixels) {
  WorkBitmap image = PhotoLike(120, 80, 1);
  const WorkBitmap original = image;
  ReduceColours(image, ColourDepth::Millions);
  EXPECT_EQ(image.pixels, original.pixels);
  EXPECT_EQ(image.depth, ColourDepth::Millions);
}

TEST(ReduceColours, ThousandsGivesNearest565Levels) {
  WorkBitmap image;
  image.Resize(256, 1);
  // A grey ramp puts each of the 256 byte values through all three channels once.
  for (int v = 0; v < 256; ++v) {
    image.pixels[v * 3] = image.pixels[v * 3 + 1] = image.pixels[v * 3 + 2] =
        static_cast<std::uint8_t>(v);
  }
  const WorkBitmap original = image;
  ReduceColours(image, ColourDepth::Thousands);
  EXPECT_EQ(image.depth, ColourDepth::Thousands);
  for (int v = 0; v < 256; ++v) {
    const int r = image.pixels[v * 3];
    const int g = image.pixels[v * 3 + 1];
    const int b = image.pixels[v * 3 + 2];
    // The top bits must be repeated in the low ones: 132 passes, as 16 << 3 is 128 and 132 >> 5
    // adds 4, while 130 fails because it would also have to be 132.
    EXPECT_EQ(r, ((r >> 3) << 3) | (r >> 5)) << v; // a widened 5-bit value
    EXPECT_EQ(b, ((b >> 3) << 3) | (b >> 5)) << v;
    EXPECT_EQ(g, ((g >> 2) << 2) | (g >> 6)) << v; // a widened 6-bit value
    // Widened 5-bit levels lie 8 or 9 apart and 6-bit ones 4 or 5, so the nearest is at most 4 or
    // 2 away. Cutting off the low bits would fail: 7 would become 0.
    EXPECT_LE(std::abs(r - v), 4) << v;
    EXPECT_LE(std::abs(g - v), 2) << v;
  }
  EXPECT_EQ(image.pixels[0], 0);
  EXPECT_EQ(image.pixels[255 * 3], 255);
  EXPECT_EQ(image.pixels[255 * 3 + 1], 255);
}

TEST(ReduceColours, HundredsGivesAtMost256CloseColours) {
  // The large picture has its palette chosen from samples; every pixel is still mapped.
  for (const auto &[w, h, seed] : {std::tuple{400, 300, 1u}, std::tuple{2500, 1700, 2u}}) {
    WorkBitmap image = PhotoLike(w, h, seed);
    const WorkBitmap original = image;
    // With few colours to begin with, the limit of 256 below would prove nothing.
    ASSERT_GT(DistinctColours(original), 5000u);
    ReduceColours(image, ColourDepth::Hundreds);
    EXPECT_EQ(image.depth, ColourDepth::Hundreds);
    const std::size_t colors = DistinctColours(image);
    EXPECT_LE(colors, 256u);
    EXPECT_GT(colors, 200u); // the palette is used, not a handful of colours
    // A palette chosen for the picture beats a fixed uniform one of as many colours (6x7x6).
    WorkBitmap uniform = original;
    for (std::size_t i = 0; i < uniform.pixels.size(); ++i) {
      // Green gets 7 levels, red and blue 6, which makes 252 colours. A red of 100 goes to step 2
      // of 5, that is 102; a green of 100 goes to step 2 of 6, that is 85.
      const int steps = i % 3 == 1 ? 6 : 5;
      uniform.pixels[i] = static_cast<std::uint8_t>(
          std::lround(std::lround(uniform.pixels[i] * steps / 255.0) * 255.0 / steps));
    }
    EXPECT_LT(MeanError(image, original), 0.75 * MeanError(uniform, original));
  }
}

TEST(ReduceColours, HundredsKeepsAPictureOfFewColoursExactly) {
  for (const int count : {1, 2, 200, 256}) {
    WorkBitmap image;
    image.Resize(97, 61);
    for (std::size_t i = 0; i < image.pixels.size() / 3; ++i) {
      // 7919 shares no factor with any of the counts, so k runs through all values below `count`
      // within the 5917 pixels. Red holds k itself, which keeps the colours distinct even where k
      // * 3 wraps.
      const int k = static_cast<int>((i * 7919) % count);
      image.pixels[i * 3] = static_cast<std::uint8_t>(k);
      image.pixels[i * 3 + 1] = static_cast<std::uint8_t>(k * 3);
      image.pixels[i * 3 + 2] = static_cast<std::uint8_t>(255 - k);
    }
    const WorkBitmap original = image;
    ReduceColours(image, ColourDepth::Hundreds);
    EXPECT_EQ(image.pixels, original.pixels) << count << " colours";
  }
}

TEST(ReduceColours, PaletteOfManyNearColoursStaysNear) {
  // 300 colours packed into few histogram cells: the palette must still land near each.
  WorkBitmap image;
  image.Resize(300, 40);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 300; ++x) {
      std::uint8_t *p = image.Row(y) + x * 3;
      // Ten reds times thirty greens give the 300 colours: x = 137 becomes red 7, green 213. That
      // is 44 more than the palette can hold, so some have to share an entry.
      p[0] = static_cast<std::uint8_t>(x % 10);
      p[1] = static_cast<std::uint8_t>(200 + x / 10);
      p[2] = 50;
    }
  }
  const WorkBitmap original = image;
  const std::vector<std::uint32_t> palette = ReduceToPalette(image, 256);
  EXPECT_LE(palette.size(), 256u);
  EXPECT_LE(DistinctColours(image), 256u);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    // The bound holds for each channel byte, not for the mean, so a single colour mapped far away
    // fails.
    EXPECT_LE(std::abs(image.pixels[i] - original.pixels[i]), 3) << i;
  }
}

} // namespace
} // namespace lumora

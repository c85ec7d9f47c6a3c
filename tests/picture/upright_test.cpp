// Turning pictures upright: the eight orientations on a picture small enough to write out, and
// the banded gather the full-size encoder uses, which must give the same rows as the whole turn.
#include "picture/upright.h"

#include "common/errors.h"
#include "picture/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lumora {
namespace {

// A picture whose pixels are letters: each row a string, each pixel's three channels the letter.
RgbImage Letters(const std::vector<std::string> &rows) {
  RgbImage image;
  image.Resize(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()));
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        image.Row(y)[x * 3 + c] = static_cast<std::uint8_t>(rows[y][x]);
      }
    }
  }
  return image;
}

std::vector<std::string> RowsOf(const RgbImage &image) {
  std::vector<std::string> rows;
  for (int y = 0; y < image.height; ++y) {
    std::string row;
    for (int x = 0; x < image.width; ++x) {
      row += static_cast<char>(image.Row(y)[x * 3]);
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(TurnUpright, EveryOrientationOfAThreeByTwoPicture) {
  const struct {
    Orientation orientation;
    std::vector<std::string> upright;
  } cases[] = {
      {Orientation::AsStored, {"abc", "def"}},
      {Orientation::MirrorLeftRight, {"cba", "fed"}},
      {Orientation::TurnHalf, {"fed", "cba"}},
      {Orientation::MirrorTopBottom, {"def", "abc"}},
      {Orientation::Transpose, {"ad", "be", "cf"}},
      {Orientation::TurnClockwise, {"da", "eb", "fc"}},
      {Orientation::Transverse, {"fc", "eb", "da"}},
      {Orientation::TurnAnticlockwise, {"cf", "be", "ad"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.orientation));
    JpegPicture picture;
    static_cast<RgbImage &>(picture) = Letters({"abc", "def"});
    picture.quality = 77;
    RgbImage spare;
    TurnUpright(picture, c.orientation, spare);
    EXPECT_EQ(RowsOf(picture), c.upright);
    EXPECT_EQ(picture.pixels.size(), 18u);
    EXPECT_EQ(picture.quality, 77);
  }
}

RgbImage Labelled(int w, int h) {
  RgbImage image;
  image.Resize(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t *p = image.Row(y) + x * 3;
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(x >> 8);
      p[2] = static_cast<std::uint8_t>(y);
    }
  }
  return image;
}

TEST(TurnUpright, FourQuarterTurnsGiveTheOriginal) {
  const RgbImage original = Labelled(37, 11);
  RgbImage a = original;
  RgbImage spare;
  for (int i = 0; i < 4; ++i) {
    TurnUpright(a, Orientation::TurnAnticlockwise, spare);
  }
  EXPECT_EQ(a.width, 37);
  EXPECT_EQ(a.pixels, original.pixels);
}

// The picture book's quarter turn on a copy of its size, across many tiles, with a spare buffer
// that held another picture before.
TEST(TurnUpright, BookCopyTurnsAnticlockwiseKeepingItsQuality) {
  JpegPicture picture;
  static_cast<RgbImage &>(picture) = Labelled(707, 530);
  picture.quality = 70;
  const RgbImage before = picture;
  RgbImage spare = Labelled(13, 9);
  TurnUpright(picture, Orientation::TurnAnticlockwise, spare);
  ASSERT_EQ(picture.width, 530);
  ASSERT_EQ(picture.height, 707);
  EXPECT_EQ(picture.pixels.size(), 530u * 707u * 3u);
  EXPECT_EQ(picture.quality, 70);
  // The first column holds the old top row read from right to left.
  for (int y = 0; y < 707; ++y) {
    const std::uint8_t *p = picture.Row(y);
    const std::uint8_t *q = before.Row(0) + (706 - y) * 3;
    ASSERT_EQ(p[0], q[0]);
    ASSERT_EQ(p[1], q[1]);
    ASSERT_EQ(p[2], q[2]);
  }
  // The source's bottom-left corner lands in the bottom-right corner.
  const std::uint8_t *corner = picture.Row(706) + 529 * 3;
  const std::uint8_t *old = before.Row(529);
  EXPECT_EQ(corner[0], old[0]);
  EXPECT_EQ(corner[2], old[2]);
}

// Any band of upright rows equals those rows of the whole turn.
TEST(UprightRows, BandsAreRowsOfTheWholeTurn) {
  RgbImage stored;
  stored.Resize(37, 23);
  for (std::size_t i = 0; i < stored.pixels.size(); ++i) {
    stored.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 111);
  }
  for (int value = 1; value <= 8; ++value) {
    const auto orientation = static_cast<Orientation>(value);
    SCOPED_TRACE(value);
    RgbImage whole = stored;
    RgbImage spare;
    TurnUpright(whole, orientation, spare);
    const UprightSize size = UprightSizeOf(stored.width, stored.height, orientation);
    ASSERT_EQ(whole.width, size.width);
    ASSERT_EQ(whole.height, size.height);
    const std::size_t stride = static_cast<std::size_t>(size.width) * 3;
    for (const int band : {1, 5, 16}) {
      std::vector<std::uint8_t> rows(stride * band);
      for (int first = 0; first < size.height; first += band) {
        const int count = std::min(band, size.height - first);
        UprightRows(stored, orientation, first, count, rows.data());
        EXPECT_TRUE(std::equal(rows.begin(), rows.begin() + stride * count, whole.Row(first)))
            << "band " << band << " from row " << first;
      }
    }
    std::vector<std::uint8_t> row(stride);
    EXPECT_THROW(UprightRows(stored, orientation, size.height, 1, row.data()), LumoraError);
    EXPECT_THROW(UprightRows(stored, orientation, -1, 1, row.data()), LumoraError);
  }
}

} // namespace
} // namespace lumora

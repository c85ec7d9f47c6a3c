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
    TurnUpright(picture, c.orientation);
    EXPECT_EQ(RowsOf(picture), c.upright);
    EXPECT_EQ(picture.pixels.size(), 18u);
    EXPECT_EQ(picture.quality, 77);
  }
  // The quarter turn anticlockwise is the book's own turn.
  const RgbImage stored = Letters({"abc", "def"});
  RgbImage turned;
  Rotate(stored, turned);
  RgbImage upright = stored;
  TurnUpright(upright, Orientation::TurnAnticlockwise);
  EXPECT_EQ(upright.pixels, turned.pixels);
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
    TurnUpright(whole, orientation);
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

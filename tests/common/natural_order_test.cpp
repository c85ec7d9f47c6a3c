// The name order of the picture list and the archive.
#include "common/natural_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lumora {
namespace {

TEST(NaturalLess, OrdersPairsAsAFileManagerDoes) {
  struct Case {
    const char *before;
    const char *after;
  };
  const Case cases[] = {
      {"IMG_9.jpg", "IMG_10.jpg"},                         // digit runs by value
      {"img_9.jpg", "IMG_10.jpg"},                         // ... whatever the case of the letters
      {"a.jpg", "B.jpg"},                                  // letters without regard to case
      {"B.jpg", "c.jpg"},                                  //
      {"IMG_2.jpg", "IMG_010.jpg"},                        // leading zeros do not add to the value
      {"IMG.jpg", "IMG_1.jpg"},                            // a name before its longer forms
      {"x2y10", "x10y2"},                                  // the first differing run decides
      {"a99999999999999999999", "a100000000000000000000"}, // no overflow on long runs
      {"IMG_1.jpg", "IMGA.jpg"},    // "_" before letters, as lower-case folding gives
      {"IMG_01.jpg", "IMG_1.jpg"},  // equal values: byte order decides ("0" < "1")
      {"IMG_1.JPG", "IMG_1.jpg"},   // equal without case: byte order decides
      {"photo 1.jpg", "photo.jpg"}, // " " before "."
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(NaturalLess(c.before, c.after)) << c.before << " < " << c.after;
    EXPECT_FALSE(NaturalLess(c.after, c.before)) << c.after << " < " << c.before;
  }
}

// The order must be total and consistent, or sorting gives results that depend on the input
// order (and std::sort may even read past the range).
TEST(NaturalLess, IsAStrictTotalOrder) {
  const std::vector<std::string> names = {
      "IMG_1.jpg", "img_1.jpg", "IMG_01.jpg", "IMG_001.jpg", "IMG_10.jpg", "IMG_9.jpg",
      "IMG.jpg",   "IMG_.jpg",  "IMGA.jpg",   "imga.jpg",    "0",          "00",
      "a0",        "a00b",      "a0b",        "a",           "A",          "",
      "Ω.jpg",     "z9",        "Z10",        "9",           "10",         "x\\y.jpg",
      "x_y.jpg",   "x-y.jpg",   "1a",         "1A"};
  for (const std::string &a : names) {
    EXPECT_FALSE(NaturalLess(a, a)) << a;
    for (const std::string &b : names) {
      if (a != b) {
        EXPECT_NE(NaturalLess(a, b), NaturalLess(b, a)) << a << " / " << b;
      }
      for (const std::string &c : names) {
        if (NaturalLess(a, b) && NaturalLess(b, c)) {
          EXPECT_TRUE(NaturalLess(a, c)) << a << " < " << b << " < " << c;
        }
      }
    }
  }
}

TEST(NaturalLess, SortsAListIntoTheOrderAFileManagerShows) {
  std::vector<std::string> names = {"IMG_10.JPG", "img_2.jpg", "IMG_1.jpg", "DSC_100.jpg",
                                    "dsc_20.JPG", "IMG_9.png", "Beach.bmp", "apple.jpg"};
  std::sort(names.begin(), names.end(),
            [](const std::string &a, const std::string &b) { return NaturalLess(a, b); });
  EXPECT_EQ(names, (std::vector<std::string>{"apple.jpg", "Beach.bmp", "dsc_20.JPG", "DSC_100.jpg",
                                             "IMG_1.jpg", "img_2.jpg", "IMG_9.png", "IMG_10.JPG"}));
}

} // namespace
} // namespace lumora

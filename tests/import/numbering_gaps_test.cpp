// Gaps in a camera's numbering: only in camera folders and for camera names, counted over every
// file of a folder whatever its kind or prefix, per folder, none at the ends.
#include "import/numbering_gaps.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

// Feeds lists of path strings to NumberingGaps and compares the gaps it returns with a table of
// expected names. GapNames flattens a gap to folder, slash and name, so one comparison covers
// which gaps were found, where, and in what order. The paths are made up and no file is created
// for them. A separate check at the end reads the fields of a gap directly, because the flattened
// form drops its number.
std::vector<std::string> GapNames(const std::vector<std::string> &paths) {
  std::vector<std::string> names;
  for (const NumberingGap &gap : NumberingGaps(paths)) {
    // A gap without a folder gets its bare name, with no slash in front.
    names.push_back((gap.folder.empty() ? "" : gap.folder + "/") + gap.name);
  }
  return names;
}

TEST(NumberingGaps, MissingNumbersBetweenTheLowestAndTheHighestOfEachFolder) {
  const struct {
    const char *label;
    std::vector<std::string> paths;
    std::vector<std::string> gaps;
  } cases[] = {
      {"two gaps, unsorted input",
       {"DCIM/100CANON/IMG_0014.JPG", "DCIM/100CANON/IMG_0011.JPG", "DCIM/100CANON/IMG_0012.JPG"},
       {"DCIM/100CANON/IMG_0013"}},
      {"a video and a RAW file fill their numbers",
       {"DCIM/100CANON/IMG_0001.JPG", "DCIM/100CANON/MVI_0002.MOV", "DCIM/100CANON/IMG_0003.CR2",
        "DCIM/100CANON/IMG_0005.JPG"},
       {"DCIM/100CANON/IMG_0004"}},
      {"a RAW and JPEG pair is one number",
       {"DCIM/100NIKON/DSC_0001.NEF", "DCIM/100NIKON/DSC_0001.JPG", "DCIM/100NIKON/DSC_0003.JPG"},
       {"DCIM/100NIKON/DSC_0002"}},
      {"each folder on its own",
       {"DCIM/100CANON/IMG_9998.JPG", "DCIM/101CANON/IMG_0001.JPG", "DCIM/101CANON/IMG_0003.JPG"},
       {"DCIM/101CANON/IMG_0002"}},
      {"a card copied without its DCIM folder, lower-case names",
       {"101_fuji/dscf0007.jpg", "101_fuji/dscf0010.jpg"},
       {"101_fuji/dscf0008", "101_fuji/dscf0009"}},
      {"not camera folders",
       {"Holiday/IMG_0001.JPG", "Holiday/IMG_0003.JPG", "099CANON/IMG_0001.JPG",
        "099CANON/IMG_0003.JPG", "1000CANON/IMG_0001.JPG", "1000CANON/IMG_0003.JPG"},
       {}},
      {"not camera names",
       {"DCIM/100APPLE/IMG_001.JPG", "DCIM/100APPLE/IMG_003.JPG", "DCIM/100APPLE/IMG-0001.JPG",
        "DCIM/100APPLE/IMG-0003.JPG", "DCIM/100APPLE/IMG_0001 (2).JPG",
        "DCIM/100APPLE/IMG_00A3.JPG", "DCIM/100APPLE/IMG_0003"},
       {}},
      {"one file, no neighbours", {"DCIM/100CANON/IMG_0042.JPG"}, {}},
  };
  // The label names the row that failed, and EXPECT lets the remaining rows run.
  for (const auto &c : cases) {
    EXPECT_EQ(GapNames(c.paths), c.gaps) << c.label;
  }
  const std::vector<NumberingGap> gaps =
      NumberingGaps({"DCIM/100CANON/IMG_0008.JPG", "DCIM/100CANON/IMG_0010.JPG"});
  // Numbers 8 and 10 leave one gap, 9. ASSERT stops the test on a wrong count, as reading gaps[0]
  // of an empty vector is undefined.
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].number, 9);
  EXPECT_EQ(gaps[0].folder, "DCIM/100CANON");
}

} // namespace
} // namespace lumora

// The picture test by extension and the path text rules.
#include "common/local_time.h"
#include "common/paths.h"
#include "common/picture_file.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

// Checks the two tests that tell a picture by its extension, then the path text helpers, then the
// conversion of local times to DOS form. A NameCase pairs a name with the expected answer, and
// both parameterised suites share it, so every row runs as a test of its own and a failure prints
// the name. The path expectations are written for Linux rules, and both path tests skip themselves
// on Windows.
struct NameCase {
  const char *name;
  bool picture;
};

class IsPictureFileTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(IsPictureFileTest, FollowsTheTextSearchRule) {
  EXPECT_EQ(IsPictureFile(GetParam().name), GetParam().picture) << GetParam().name;
}

// The rule takes beginnings of an extension too: ".j", ".jp", ".b" and ".pn" all pass. ".jpeg"
// counts only whole, so "x.jpe" fails although it is a beginning of it. The text after the last
// dot decides, which is why "x.BMP@.J" passes by its ".J", and an empty extension as in "h." is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Names, IsPictureFileTest,
    ::testing::Values(NameCase{"a.jpg", true}, NameCase{"b.JPG", true}, NameCase{"c.Png", true},
                      NameCase{"d.bmp", true}, NameCase{"e.Jpg", true}, NameCase{"f.jp", true},
                      NameCase{"g.j", true}, NameCase{"h.b", true}, NameCase{"i.bm", true},
                      NameCase{"j.p", true}, NameCase{"k.pn", true}, NameCase{"old.jpg", true},
                      NameCase{"x.jpeg", true}, NameCase{"x.tif", false}, NameCase{"x.gif", false},
                      NameCase{"x.jpgx", false}, NameCase{"x.bmp2", false},
                      NameCase{"noext", false}, NameCase{"h.", false}, NameCase{".", false},
                      NameCase{"..", false}, NameCase{"dir.jpg/file", false},
                      NameCase{"x.BMP@.J", true}, NameCase{"x.@", false}, NameCase{"X.JPEG", true},
                      NameCase{"x.Jpeg", true}, NameCase{"x.jpe", false},
                      NameCase{"x.jpegx", false}));

class MoreFormatsPictureTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(MoreFormatsPictureTest, TakesTheWholeExtensionInAnyCase) {
  EXPECT_EQ(IsMoreFormatsPicture(GetParam().name), GetParam().picture) << GetParam().name;
}

// Unlike the rule above, a beginning is not enough here: "a.hei" and "a.ti" fail. "a.jpg" fails as
// well, so a name the first test accepts is not automatically accepted by this one.
INSTANTIATE_TEST_SUITE_P(Names, MoreFormatsPictureTest,
                         ::testing::Values(NameCase{"IMG_0001.HEIC", true},
                                           NameCase{"a.heif", true}, NameCase{"a.Hif", true},
                                           NameCase{"a.avif", true}, NameCase{"a.WebP", true},
                                           NameCase{"scan.tif", true}, NameCase{"scan.TIFF", true},
                                           NameCase{"a.hei", false}, NameCase{"a.ti", false},
                                           NameCase{"a.tiffx", false}, NameCase{"a.jpg", false},
                                           NameCase{"heic", false},
                                           NameCase{"dir.heic/file", false}));

TEST(Paths, SeparatorFileNameAndExtension) {
#ifdef _WIN32
  GTEST_SKIP() << "the Linux path rules; the Windows ones are checked in file_system_test.cpp";
#endif
  EXPECT_EQ(AppendSeparator("/photos/Smith Pictures"), "/photos/Smith Pictures/");
  EXPECT_EQ(AppendSeparator("/photos/"), "/photos/");
#ifdef _WIN32
  EXPECT_EQ(AppendSeparator("C:\\x\\"), "C:\\x\\");
  EXPECT_EQ(AppendSeparator("C:\\x"), "C:\\x\\");
#else
  // A backslash is part of a name on Linux: the folder "odd\" still needs its separator.
  EXPECT_EQ(AppendSeparator("odd\\"), "odd\\/");
  EXPECT_EQ(AppendSeparator("/photos/odd\\"), "/photos/odd\\/");
#endif
  EXPECT_EQ(FileNamePart("/a/b/IMG_0001_pdf.jpg"), "IMG_0001_pdf.jpg");
  EXPECT_EQ(FileNamePart("/a/b/"), "");
  // The folder part keeps its separator, so folder part and name part joined give the path again.
  EXPECT_EQ(FolderPart("/a/b/c.jpg"), "/a/b/");
  EXPECT_EQ(ExtensionOf("IMG_0001.JPG"), ".JPG");
  // The dot belongs to the folder "a.b", not to the file name, so there is no extension.
  EXPECT_EQ(ExtensionOf("/a.b/noext"), "");
  EXPECT_EQ(WithoutExtension("IMG_0001.JPG"), "IMG_0001");
  EXPECT_EQ(WithoutExtension("archive.tar.gz"), "archive.tar");
  EXPECT_EQ(TrimControlAndBlank(" \t Smith, John \r\n"), "Smith, John");
}

TEST(Paths, NormalizePathResolvesDotsSeparatorsAndRelativePaths) {
#ifdef _WIN32
  GTEST_SKIP() << "the Linux path rules; the Windows ones are checked in file_system_test.cpp";
#endif
  struct Case {
    const char *path;
    const char *current;
    const char *normal;
  };
  // The current folder is passed in, so the results do not hang on where the test runs. In
  // "/a/./b//../c/" the "." and the empty part drop out and ".." takes "b" away, leaving "/a/c".
  // From "/a/b", two of the four ".." reach the root and the other two stay there.
  const Case cases[] = {
      {"Trip/", "/home/u", "/home/u/Trip"},
      {".", "/home/u", "/home/u"},
      {"..", "/home/u", "/home"},
      {"/a/./b//../c/", "/x", "/a/c"},
      {"/", "/x", "/"},
      {"//", "/x", "/"},
      {"/..", "/x", "/"},
      {"../../../..", "/a/b", "/"},
      {"odd\\", "/home/u", "/home/u/odd\\"}, // a backslash is part of a name on Linux
      {"x", "/", "/x"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(NormalizePath(c.path, c.current), c.normal) << c.path << " in " << c.current;
  }
}

TEST(LocalTime, DosPrecisionAndRange) {
  // DOS times count seconds in steps of two, so 7 is rounded down to 6. Dates outside the range
  // are moved to its nearest end, 1980 or the last even second of 2107.
  EXPECT_EQ(ToDosPrecision({2011, 3, 9, 14, 5, 7}), (LocalDateTime{2011, 3, 9, 14, 5, 6}));
  EXPECT_EQ(ToDosPrecision({1970, 1, 1, 0, 0, 0}), (LocalDateTime{1980, 1, 1, 0, 0, 0}));
  EXPECT_EQ(ToDosPrecision({2200, 6, 1, 0, 0, 0}), (LocalDateTime{2107, 12, 31, 23, 59, 58}));
  // The date fills the upper 16 bits: years since 1980 from bit 9, the month from bit 5, the day
  // from bit 0. Here that is 0, 1 and 1, so 33 << 16, and midnight leaves the lower half zero.
  EXPECT_EQ(ToDosDateTime({1980, 1, 1, 0, 0, 0}), (((0u << 9) | (1u << 5) | 1u) << 16));
  EXPECT_EQ(LocalSeconds({2011, 3, 10, 0, 0, 0}) - LocalSeconds({2011, 3, 9, 23, 59, 0}), 60);
}

} // namespace
} // namespace lumora

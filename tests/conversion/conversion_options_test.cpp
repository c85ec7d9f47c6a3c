// The range check of a conversion's numeric choices.
#include "conversion/conversion_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lumora {
namespace {

struct OptionsCase {
  int quality;
  int perPage;
  // The exact text Validate must return, or nullopt when both numbers are in range.
  std::optional<std::string> problem;
};

class ValidateTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ValidateTest, NamesTheFirstChoiceOutOfItsRange) {
  ConversionOptions options;
  options.JpegQuality = GetParam().quality;
  options.PicturesPerPage = GetParam().perPage;
  // Compares whole optionals, so a missing message, an unexpected one and a differently worded one
  // each fail.
  EXPECT_EQ(options.Validate(), GetParam().problem);
}

// Each range is tried at both ends and one step outside: quality 70 and 100 pass, 69 and 101 do
// not. The last row breaks both ranges, yet expects just the quality message, which fixes the
// order of the checks.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ValidateTest,
    ::testing::Values(OptionsCase{70, 1, std::nullopt}, OptionsCase{100, 3, std::nullopt},
                      OptionsCase{69, 1, "JPEG quality 69 is not from 70 to 100"},
                      OptionsCase{101, 2, "JPEG quality 101 is not from 70 to 100"},
                      OptionsCase{90, 0, "pictures per page 0 is not from 1 to 3"},
                      OptionsCase{90, 4, "pictures per page 4 is not from 1 to 3"},
                      OptionsCase{10, 9, "JPEG quality 10 is not from 70 to 100"}));

TEST(ConversionOptions, DefaultsAreValid) {
  EXPECT_EQ(ConversionOptions{}.Validate(), std::nullopt);
}

} // namespace
} // namespace lumora

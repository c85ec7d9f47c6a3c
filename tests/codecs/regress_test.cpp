// Inputs that once crashed, hung or exhausted a decoder (kept under tests/data/regress): each
// must decode to a consistent picture or fail with LumoraError, never anything else.
#include "codecs/bmp_reader.h"
#include "codecs/jpeg_codec.h"
#include "codecs/png_codec.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lumora {
namespace {

namespace fs = std::filesystem;

using Decoder = void (*)(const unsigned char *, std::size_t, RgbImage &);

struct Format {
  const char *extension; // lower case, with the dot
  Decoder decode;
};

constexpr Format kFormats[] = {
    {".bmp", DecodeBmp}, {".png", DecodePng}, {".jpg", DecodeJpeg}, {".jpeg", DecodeJpeg}};

// Inputs of the writers' name handling are plain text, not pictures.
constexpr const char *kTextExtension = ".txt";

std::vector<unsigned char> ReadBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string LowerExtension(const fs::path &path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

TEST(DecoderRegressions, EveryFileDecodesOrFailsWithLumoraError) {
  const fs::path folder = fs::path(LUMORA_TESTDATA) / "regress";
  if (!fs::is_directory(folder)) {
    GTEST_SKIP() << "no regression inputs in " << folder;
  }
  std::vector<fs::path> files;
  for (const auto &entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end()); // a stable order for the failure messages

  for (const fs::path &file : files) {
    SCOPED_TRACE(file.string());
    const std::string ext = LowerExtension(file);
    if (ext == kTextExtension) {
      continue;
    }
    const auto format = std::find_if(std::begin(kFormats), std::end(kFormats),
                                     [&](const Format &f) { return ext == f.extension; });
    ASSERT_NE(format, std::end(kFormats)) << "no decoder for the extension " << ext;

    const std::vector<unsigned char> bytes = ReadBytes(file);
    RgbImage image;
    try {
      format->decode(bytes.data(), bytes.size(), image);
    } catch (const LumoraError &) {
      continue; // a clean refusal is what a damaged file should get
    } catch (const std::exception &e) {
      ADD_FAILURE() << "failed with an exception other than LumoraError: " << e.what();
      continue;
    }
    EXPECT_GT(image.width, 0);
    EXPECT_GT(image.height, 0);
    EXPECT_EQ(image.pixels.size(),
              static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);
  }
}

} // namespace
} // namespace lumora

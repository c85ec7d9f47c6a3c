// Inputs that once crashed, hung or exhausted a decoder (kept under tests/data/regress): each
// must decode to a consistent picture or fail with LumoraError, within bounded memory, with its
// embedded colour profile read and, where usable, applied as a conversion does. Every
// file is decoded in a child process, so that a crash names its file and the peak memory of
// that one decode can be measured.
#include "codecs/bmp_reader.h"
#include "codecs/colour_profile.h"
#include "codecs/jpeg_codec.h"
#include "codecs/png_codec.h"
#include "support/file_bytes.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace lumora {
namespace {

using testing::FileBytes;

namespace fs = std::filesystem;

using Decoder = void (*)(const unsigned char *, std::size_t, RgbImage &, EmbeddedProfile &);

void DecodeJpegWithProfile(const unsigned char *data, std::size_t size, RgbImage &out,
                           EmbeddedProfile &profile) {
  bool damaged = false;
  DecodeJpeg(data, size, out, damaged, profile);
}

struct Format {
  const char *extension; // lower case, with the dot
  Decoder decode;
};

constexpr Format kFormats[] = {{".bmp", DecodeBmp},
                               {".png", DecodePng},
                               {".jpg", DecodeJpegWithProfile},
                               {".jpeg", DecodeJpegWithProfile}};

// Inputs of the writers' name handling are plain text, not pictures.
constexpr const char *kTextExtension = ".txt";

// The regression inputs are a few hundred bytes that claim small pictures; a decoder that needs
// more than this for one of them allocates from a stated length the data cannot back.
constexpr long kMaxPeakKb = 512 * 1024;

// Exit codes of the child that decodes one file.
enum Outcome : int { kDecoded = 0, kRefused = 1, kOtherException = 2, kInconsistent = 3 };

std::string LowerExtension(const fs::path &path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

int DecodeInChild(Decoder decode, const std::vector<unsigned char> &bytes) {
  try {
    RgbImage image;
    EmbeddedProfile profile;
    decode(bytes.data(), bytes.size(), image, profile);
    SrgbConversion conversion;
    conversion.Prepare(profile);
    conversion.Apply(image);
    const bool consistent = image.width > 0 && image.height > 0 &&
                            image.pixels.size() == static_cast<std::size_t>(image.width) *
                                                       static_cast<std::size_t>(image.height) * 3;
    return consistent ? kDecoded : kInconsistent;
  } catch (const LumoraError &) {
    return kRefused;
  } catch (...) {
    return kOtherException;
  }
}

TEST(DecoderRegressions, EveryFileDecodesOrFailsWithLumoraErrorInBoundedMemory) {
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
    const std::vector<unsigned char> bytes = FileBytes(file);

#ifdef _WIN32
    // No fork on Windows: decoded in this process, so a crash ends the program, and the peak
    // memory is measured on Linux only.
    const int code = DecodeInChild(format->decode, bytes);
    EXPECT_NE(code, kOtherException) << "failed with an exception other than LumoraError";
    EXPECT_NE(code, kInconsistent) << "decoded picture has an inconsistent size";
#else
    const pid_t child = fork();
    ASSERT_NE(child, -1) << std::strerror(errno);
    if (child == 0) {
      _exit(DecodeInChild(format->decode, bytes)); // no test framework teardown in the child
    }
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child) << std::strerror(errno);

    ASSERT_FALSE(WIFSIGNALED(status)) << "decoder crashed with signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), kOtherException) << "failed with an exception other than "
                                                       "LumoraError";
    EXPECT_NE(WEXITSTATUS(status), kInconsistent) << "decoded picture has an inconsistent size";
    EXPECT_LE(usage.ru_maxrss, kMaxPeakKb)
        << "decoding " << bytes.size() << " bytes took " << usage.ru_maxrss / 1024 << " MB";
#endif
  }
}

} // namespace
} // namespace lumora

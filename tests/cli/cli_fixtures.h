// Folders for lumora-cli runs that are long enough to be acted on while they run.
#pragma once

#include "codecs/jpeg_codec.h"
#include "support/gradient_image.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace lumora::testing {

// `count` copies of one 2000 x 1500 JPEG, "P01.jpg", "P02.jpg", ..., in a new folder: each takes
// the conversion a noticeable while (decoding, scaling, two encodings).
inline void MakeManyPictures(const std::string &folder, int count) {
  std::filesystem::create_directories(folder);
  std::vector<unsigned char> bytes;
  EncodeJpeg(GradientImage(2000, 1500), 90, bytes);
  const std::string first = folder + "/P01.jpg";
  WriteBytes(first, std::string(bytes.begin(), bytes.end()));
  for (int i = 2; i <= count; ++i) {
    const std::string name = (i < 10 ? "/P0" : "/P") + std::to_string(i) + ".jpg";
    std::filesystem::copy_file(first, folder + name);
  }
}

// `count` small camera files "IMG_1.JPG", ... in a new folder (the import copies bytes; it does
// not decode them).
inline void MakeManyCameraFiles(const std::string &folder, int count) {
  std::filesystem::create_directories(folder);
  for (int i = 1; i <= count; ++i) {
    WriteBytes(folder + "/IMG_" + std::to_string(i) + ".JPG", std::string(8192, 'p'));
  }
}

// Names below the folder, at any depth, that start with a dot (the writers' hidden temporary
// files), as paths relative to it.
inline std::vector<std::string> HiddenFilesBelow(const std::string &folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().filename().string().starts_with(".")) {
      found.push_back(std::filesystem::relative(it->path(), folder).string());
    }
  }
  return found;
}

} // namespace lumora::testing

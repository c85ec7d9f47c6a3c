// The whole of a test input file, as the decoders take it.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace lumora::testing {

inline std::vector<unsigned char> FileBytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace lumora::testing

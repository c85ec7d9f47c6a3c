// The bytes of a picture file for a decoder: held in memory, or read from the open file as the
// decoder goes, so that a large file never has to be in memory whole.
#pragma once

#include "common/file_system.h"

#include <cstddef>
#include <cstdint>

namespace lumora {

class ByteSource {
public:
  // Bytes in memory; they must outlive the source.
  ByteSource(const unsigned char *data, std::size_t size) : data_(data), size_(size) {}
  // An open file of `size` bytes, read where the decoder asks.
  ByteSource(UniqueFile &file, std::uint64_t size) : file_(&file), size_(size) {}

  std::uint64_t Size() const { return size_; }
  bool InMemory() const { return file_ == nullptr; }
  // The bytes when they are in memory.
  const unsigned char *Data() const { return data_; }
  // Up to `count` bytes at `offset`: the number read, fewer only at the end of the data. Throws
  // LumoraError when the file cannot be read.
  std::size_t ReadAt(std::uint64_t offset, void *out, std::size_t count) const;

private:
  const unsigned char *data_ = nullptr;
  UniqueFile *file_ = nullptr;
  std::uint64_t size_ = 0;
};

} // namespace lumora

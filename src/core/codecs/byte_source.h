// The bytes of a picture file for a decoder: held in memory, or read from the open file as the
// decoder goes, so that a large file never has to be in memory whole.
#pragma once

#include "common/file_system.h"
#include "common/sha256.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumora {

class ByteSource {
public:
  // Bytes in memory; they must outlive the source.
  ByteSource(const unsigned char *data, std::size_t size) : data_(data), size_(size) {}
  // An open file of `size` bytes, read where the decoder asks. With `hash`, the file's bytes are
  // fed to it in their order as the decoder reads them; a part the decoder skips (a marker
  // segment) is read for the hash where the decoder moves past it, and HashRest completes it.
  ByteSource(UniqueFile &file, std::uint64_t size, Sha256 *hash = nullptr)
      : file_(&file), size_(size), hash_(hash) {}

  std::uint64_t Size() const { return size_; }
  bool InMemory() const { return file_ == nullptr; }
  // The bytes when they are in memory.
  const unsigned char *Data() const { return data_; }
  // Up to `count` bytes at `offset`: the number read, fewer only at the end of the data. Throws
  // LumoraError when the file cannot be read.
  std::size_t ReadAt(std::uint64_t offset, void *out, std::size_t count) const;

  // All the bytes in one buffer, for a library that decodes from memory only: the source's own
  // when it holds them, else read into `copy`. Throws LumoraError when the file cannot be read
  // or became shorter.
  const unsigned char *WholeBytes(std::vector<unsigned char> &copy) const;

  // The same bytes without the hash, for a look ahead that reads out of order (PNG's chunk walk).
  ByteSource WithoutHash() const {
    ByteSource source = *this;
    source.hash_ = nullptr;
    return source;
  }
  // Feeds the bytes the decoder left unread (after the picture's end) to the hash, so that it is
  // the hash of the whole file. Throws LumoraError when the file cannot be read or became shorter.
  void HashRest() const;

private:
  // Feeds the bytes of a read at `offset` that extend the hashed part; reads a skipped gap first.
  void Hash(std::uint64_t offset, const unsigned char *data, std::size_t count) const;

  const unsigned char *data_ = nullptr;
  UniqueFile *file_ = nullptr;
  std::uint64_t size_ = 0;
  Sha256 *hash_ = nullptr;
  mutable std::uint64_t hashedEnd_ = 0; // the bytes before it have been fed to hash_
};

} // namespace lumora

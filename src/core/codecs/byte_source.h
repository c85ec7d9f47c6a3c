// The bytes of a picture file for a decoder: held in memory, or read from the open file as the
// decoder goes, so that a large file never has to be in memory whole.
#pragma once

#include "common/file_system.h"
#include "common/sha256.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace lumora {

class ByteSource {
public:
  // Bytes in memory; they must outlive the source. With `keepDigest`, Digest gives their SHA-256.
  ByteSource(const unsigned char *data, std::size_t size, bool keepDigest = false)
      : data_(data), size_(size) {
    if (keepDigest) {
      hash_.emplace();
    }
  }
  // An open file of `size` bytes, read where the decoder asks. With `keepDigest`, the file's
  // bytes are hashed in their order as the decoder reads them; a part the decoder skips (a marker
  // segment) is read for the digest where the decoder moves past it, and Digest reads the rest.
  ByteSource(UniqueFile &file, std::uint64_t size, bool keepDigest = false)
      : file_(&file), size_(size) {
    if (keepDigest) {
      hash_.emplace();
    }
  }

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

  // The same bytes without the digest, for a look ahead that reads out of order (PNG's chunk
  // walk).
  ByteSource WithoutDigest() const {
    ByteSource source = *this;
    source.hash_.reset();
    return source;
  }
  // Once, when the decoder is done: the SHA-256 of all the bytes, those it left unread (after the
  // picture's end) read for it now; nothing when the source keeps no digest. Throws LumoraError
  // when the file cannot be read or became shorter.
  std::optional<Sha256Digest> Digest() const;

private:
  // A copy would hash on its own: only WithoutDigest makes one.
  ByteSource(const ByteSource &) = default;

  // Hashes the bytes of a read at `offset` that extend the hashed part; reads a skipped gap first.
  void Hash(std::uint64_t offset, const unsigned char *data, std::size_t count) const;

  const unsigned char *data_ = nullptr;
  UniqueFile *file_ = nullptr;
  std::uint64_t size_ = 0;
  mutable std::optional<Sha256> hash_;  // of the file's bytes read so far, when kept
  mutable std::uint64_t hashedEnd_ = 0; // the bytes before it have been hashed
};

} // namespace lumora

// Reads of a picture's bytes from memory or from its file.
#include "codecs/byte_source.h"

#include "common/errors.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumora {

namespace {

// The largest part a decoder skips that is read for the digest at once: a JPEG marker segment is
// at most 64 KiB. Anything further ahead is left to Digest.
constexpr std::uint64_t kLargestSkip = 64 * 1024;

} // namespace

std::size_t ByteSource::ReadAt(std::uint64_t offset, void *out, std::size_t count) const {
  if (offset >= size_) {
    return 0;
  }
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
  if (count == 0) {
    return 0; // `out` may be the data of an empty buffer, which may be null
  }
  if (file_ == nullptr) {
    std::memcpy(out, data_ + offset, count);
    return count;
  }
  std::size_t done = 0;
  while (done < count) {
    const std::optional<std::size_t> got =
        file_->ReadAt(offset + done, static_cast<unsigned char *>(out) + done, count - done);
    if (!got) {
      throw LumoraError("Cannot read the picture file: " + LastErrorText());
    }
    if (*got == 0) {
      break; // the file became shorter: the decoder meets the end of its data
    }
    done += *got;
  }
  if (hash_) {
    Hash(offset, static_cast<const unsigned char *>(out), done);
  }
  return done;
}

const unsigned char *ByteSource::WholeBytes(std::vector<unsigned char> &copy) const {
  if (file_ == nullptr) {
    return data_;
  }
  copy.resize(static_cast<std::size_t>(size_));
  if (ReadAt(0, copy.data(), copy.size()) != copy.size()) {
    throw LumoraError("Cannot read the picture file: it became shorter while it was read");
  }
  return copy.data();
}

void ByteSource::Hash(std::uint64_t offset, const unsigned char *data, std::size_t count) const {
  if (offset > hashedEnd_ && offset - hashedEnd_ <= kLargestSkip) {
    std::vector<unsigned char> skipped(static_cast<std::size_t>(offset - hashedEnd_));
    if (WithoutDigest().ReadAt(hashedEnd_, skipped.data(), skipped.size()) != skipped.size()) {
      throw LumoraError("Cannot read the picture file",
                        "the file became shorter while it was read");
    }
    hash_->Update(skipped.data(), skipped.size());
    hashedEnd_ = offset;
  }
  if (offset <= hashedEnd_ && offset + count > hashedEnd_) {
    const auto from = static_cast<std::size_t>(hashedEnd_ - offset);
    hash_->Update(data + from, count - from);
    hashedEnd_ = offset + count;
  }
}

std::optional<Sha256Digest> ByteSource::Digest() const {
  if (!hash_) {
    return std::nullopt;
  }
  if (file_ == nullptr) {
    return Sha256::Of(data_, size_);
  }
  std::vector<unsigned char> block(256 * 1024);
  while (hashedEnd_ < size_) {
    const std::size_t got = ReadAt(hashedEnd_, block.data(), block.size());
    if (got == 0) {
      throw LumoraError("Cannot read the picture file",
                        "the file became shorter while it was read");
    }
  }
  return hash_->Finish();
}

} // namespace lumora

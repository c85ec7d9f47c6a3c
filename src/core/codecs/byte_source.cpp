// Reads of a picture's bytes from memory or from its file.
#include "codecs/byte_source.h"

#include "common/errors.h"

#include <algorithm>
#include <cstring>

namespace lumora {

std::size_t ByteSource::ReadAt(std::uint64_t offset, void *out, std::size_t count) const {
  if (offset >= size_) {
    return 0;
  }
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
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
  return done;
}

} // namespace lumora

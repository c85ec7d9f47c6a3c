// Safe copy of one picture (see the header). POSIX calls are used directly because the copy
// needs what the generic file helpers do not offer: O_EXCL creation, futimens, fsync and
// dropping the cached pages before the read-back.
#include "import/picture_copy.h"

#include "common/errors.h"
#include "common/file_system.h"
#include "common/paths.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {
namespace {

constexpr int kMaxNumberedNames = 9999;

class Descriptor {
public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  bool Close() {
    if (fd_ < 0) {
      return true;
    }
    const bool ok = close(fd_) == 0;
    fd_ = -1;
    return ok;
  }

private:
  int fd_;
};

// The hidden temporary file a copy is written to; removed unless it was renamed into place.
class TemporaryCopy {
public:
  explicit TemporaryCopy(const std::string &folder, const std::string &fileName) {
    for (int attempt = 0; attempt < 100 && !file.Valid(); ++attempt) {
      path = TemporaryPathFor(folder + fileName);
      file.Reset(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (!file.Valid() && errno != EEXIST) {
        break;
      }
    }
    if (!file.Valid()) {
      path.clear();
    }
  }
  ~TemporaryCopy() {
    file.Close();
    if (!path.empty()) {
      unlink(path.c_str());
    }
  }
  TemporaryCopy(const TemporaryCopy &) = delete;
  TemporaryCopy &operator=(const TemporaryCopy &) = delete;

  void Placed() { path.clear(); }

  Descriptor file;
  std::string path;
};

// Reads until `size` bytes or the end of the file; the count read, or -1 on an error.
ssize_t ReadFully(int fd, unsigned char *data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return -1;
    }
    if (n == 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool WriteFully(int fd, const unsigned char *data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool CopyContent(int from, int to, std::vector<unsigned char> &buffer) {
  while (true) {
    const ssize_t n = ReadFully(from, buffer.data(), buffer.size());
    if (n < 0) {
      return false;
    }
    if (n == 0) {
      return true;
    }
    if (!WriteFully(to, buffer.data(), static_cast<std::size_t>(n))) {
      return false;
    }
  }
}

bool SetModificationTime(int fd, std::int64_t ns) {
  std::int64_t sec = ns / 1'000'000'000;
  std::int64_t fraction = ns % 1'000'000'000;
  if (fraction < 0) {
    --sec;
    fraction += 1'000'000'000;
  }
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(sec);
  times[1].tv_nsec = static_cast<long>(fraction);
  return futimens(fd, times) == 0;
}

// Opens a file for reading without waiting: a pipe with no writer would block a plain open for
// ever. Non-blocking mode is switched off again, so that reads behave as usual.
int OpenForReading(const std::string &path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) {
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
  }
  return fd;
}

bool SyncFile(const std::string &path) {
  Descriptor fd(OpenForReading(path));
  return fd.Valid() && fsync(fd.Get()) == 0;
}

} // namespace

Comparison CompareFiles(const std::string &a, const std::string &b, CopyBuffers &buffers) {
  Descriptor fa(OpenForReading(a));
  Descriptor fb(OpenForReading(b));
  struct stat sa {};
  struct stat sb {};
  if (!fa.Valid() || !fb.Valid() || fstat(fa.Get(), &sa) != 0 || fstat(fb.Get(), &sb) != 0) {
    return Comparison::Unreadable;
  }
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) {
    return Comparison::SameFile;
  }
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode)) {
    return Comparison::Unreadable;
  }
  if (sa.st_size != sb.st_size) {
    return Comparison::Different;
  }
  while (true) {
    const ssize_t na = ReadFully(fa.Get(), buffers.first.data(), buffers.first.size());
    const ssize_t nb = ReadFully(fb.Get(), buffers.second.data(), buffers.second.size());
    if (na < 0 || nb < 0) {
      return Comparison::Unreadable;
    }
    if (na != nb || std::memcmp(buffers.first.data(), buffers.second.data(),
                                static_cast<std::size_t>(na)) != 0) {
      return Comparison::Different;
    }
    if (na == 0) {
      return Comparison::Same;
    }
  }
}

std::string NumberedName(const std::string &fileName, int n) {
  if (n <= 1) {
    return fileName;
  }
  const std::string extension = ExtensionOf(fileName);
  return WithoutExtension(fileName) + " (" + std::to_string(n) + ")" + extension;
}

CopyOutcome CopyPictureInto(const std::string &source, const std::string &groupFolder,
                            std::int64_t modifiedNs, bool verify, CopyBuffers &buffers) {
  using Status = CopyOutcome::Status;
  CopyOutcome outcome;
  const std::string fileName = FileNamePart(source);

  {
    Descriptor in(OpenForReading(source));
    struct stat st {};
    if (!in.Valid() || fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      return outcome;
    }
    TemporaryCopy temp(groupFolder, fileName);
    if (!temp.file.Valid() || !CopyContent(in.Get(), temp.file.Get(), buffers.first)) {
      return outcome;
    }
    outcome.timeSet = SetModificationTime(temp.file.Get(), modifiedNs);
    if (fsync(temp.file.Get()) != 0) {
      return outcome;
    }
    if (verify) {
      // The pages are clean after fsync; dropping them makes the comparison read the disk.
      posix_fadvise(temp.file.Get(), 0, 0, POSIX_FADV_DONTNEED);
    }
    if (!temp.file.Close()) {
      return outcome;
    }
    if (verify) {
      const Comparison check = CompareFiles(temp.path, source, buffers);
      if (check != Comparison::Same) {
        outcome.status = check == Comparison::Different ? Status::Differs : Status::NotVerified;
        return outcome;
      }
    }

    for (int n = 1; n <= kMaxNumberedNames; ++n) {
      const std::string target = groupFolder + NumberedName(fileName, n);
      bool placed = false;
      try {
        placed = RenameNoReplace(temp.path, target);
      } catch (const LumoraError &) {
        return outcome;
      }
      if (placed) {
        temp.Placed();
        outcome.status = Status::Copied;
        outcome.target = target;
        break;
      }
      // The name is taken. A file of equal content already holds the picture; anything else
      // (other content, the source itself, an unreadable file) keeps its name and we try the next.
      if (CompareFiles(target, source, buffers) == Comparison::Same) {
        outcome.status = Status::AlreadyThere;
        outcome.target = target;
        outcome.timeSet = true; // the existing file keeps its own time
        break;
      }
    }
  }
  if (outcome.status == Status::NotCopied) {
    return outcome;
  }
  if (verify) {
    const bool flushed =
        outcome.status == Status::Copied ? SyncFolder(groupFolder) : SyncFile(outcome.target);
    if (!flushed) {
      outcome.status = Status::NotVerified;
    }
  }
  return outcome;
}

} // namespace lumora

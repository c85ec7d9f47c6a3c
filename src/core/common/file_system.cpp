// POSIX implementation of the file-system operations (see the header).
#include "common/file_system.h"

#include "common/errors.h"
#include "common/paths.h"
#include "common/rgb_image.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace lumora {

std::string SystemErrorText(int errorNumber) {
  return std::strerror(errorNumber);
}

namespace {

// "<what> <path>: <system text>", with the system text alone as the short reason.
[[noreturn]] void ThrowSystemError(const std::string &what, int errorNumber) {
  const std::string reason = SystemErrorText(errorNumber);
  throw LumoraError(what + ": " + reason, reason);
}

} // namespace

void GrowBuffer(std::vector<std::uint8_t> &buffer, std::size_t size) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (size > buffer.capacity() && size >= 2 * kHugePage) {
    buffer.clear(); // nothing to keep: the buffer is about to be refilled
    buffer.shrink_to_fit();
    buffer.reserve(size);
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
    if (last > first) {
      madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE); // a hint only
    }
  }
  buffer.resize(size);
}

namespace {

struct DirCloser {
  DIR *dir;
  ~DirCloser() {
    if (dir != nullptr) {
      closedir(dir);
    }
  }
};

std::string StripTrailingSeparators(const std::string &path) {
  std::string p = path;
  while (p.size() > 1 && (p.back() == '/')) {
    p.pop_back();
  }
  return p;
}

} // namespace

std::vector<DirEntry> ListFolder(const std::string &folder) {
  DirCloser closer{opendir(folder.empty() ? "." : folder.c_str())};
  if (closer.dir == nullptr) {
    ThrowSystemError("Cannot list folder " + folder, errno);
  }
  const std::string prefix = AppendSeparator(folder);
  std::vector<DirEntry> entries;
  errno = 0;
  while (dirent *d = readdir(closer.dir)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    DirEntry entry;
    entry.name = name;
    entry.isHidden = name[0] == '.';
    struct stat st {};
    if (lstat((prefix + name).c_str(), &st) == 0) {
      entry.isSymlink = S_ISLNK(st.st_mode);
      if (entry.isSymlink && stat((prefix + name).c_str(), &st) != 0) {
        st.st_mode = 0; // dangling link: neither file nor folder
      }
      entry.isFolder = S_ISDIR(st.st_mode);
      entry.isFile = S_ISREG(st.st_mode);
    }
    entries.push_back(std::move(entry));
    errno = 0;
  }
  // readdir gives NULL at the end and on an error alike; only errno tells them apart. A listing
  // cut short is not the folder's content.
  if (errno != 0) {
    ThrowSystemError("Cannot list folder " + folder, errno);
  }
  return entries;
}

std::string CurrentFolder() {
  std::string buffer(4096, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::strlen(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE || buffer.size() > (1u << 20)) {
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool PathExists(const std::string &path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool FolderExists(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CreateFolders(const std::string &path) {
  const std::string target = StripTrailingSeparators(path);
  if (target.empty()) {
    return false;
  }
  if (FolderExists(target)) {
    return true;
  }
  std::size_t pos = 0;
  while (true) {
    pos = target.find('/', pos + 1);
    const std::string part = target.substr(0, pos);
    if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      return false;
    }
    if (pos == std::string::npos) {
      break;
    }
  }
  return FolderExists(target);
}

bool DeleteFile(const std::string &path) {
  return unlink(path.c_str()) == 0;
}

bool RemoveEmptyFolder(const std::string &path) {
  return rmdir(StripTrailingSeparators(path).c_str()) == 0;
}

void RenameFile(const std::string &from, const std::string &to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    ThrowSystemError("Cannot rename " + from + " to " + to, errno);
  }
}

bool RenameNoReplace(const std::string &from, const std::string &to) {
#ifdef SYS_renameat2
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1u /*NOREPLACE*/) == 0) {
    return true;
  }
  if (errno == EEXIST) {
    return false;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    ThrowSystemError("Cannot rename " + from + " to " + to, errno);
  }
#endif
  // File systems without renameat2: a hard link refuses an existing target just the same.
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) {
    return false;
  }
  ThrowSystemError("Cannot rename " + from + " to " + to, errno);
}

std::optional<std::uint64_t> FileSize(const std::string &path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::int64_t> ModificationTimeNs(const std::string &path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

bool SetModificationTimeNs(const std::string &path, std::int64_t ns) {
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT; // access time stays
  std::int64_t sec = ns / 1'000'000'000;
  std::int64_t frac = ns % 1'000'000'000;
  if (frac < 0) {
    frac += 1'000'000'000;
    --sec;
  }
  times[1].tv_sec = static_cast<time_t>(sec);
  times[1].tv_nsec = static_cast<long>(frac);
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::optional<std::uint32_t> FileMode(const std::string &path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(st.st_mode);
}

void ReadWholeFile(const std::string &path, std::vector<unsigned char> &out) {
  // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come; the type
  // is checked on the open file, so nothing can swap it in between.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    ThrowSystemError("Cannot open " + path, errno);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    ThrowSystemError("Not a readable file: " + path, err);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    throw LumoraError("Not a readable file: " + path, "not a regular file");
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int err = errno;
    close(fd);
    ThrowSystemError("Cannot read " + path, err);
  }
  GrowBuffer(out, static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      const int err = errno;
      close(fd);
      if (n < 0) {
        ThrowSystemError("Cannot read " + path, err);
      }
      throw LumoraError("Cannot read " + path, "the file became shorter while it was read");
    }
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

bool SyncFolder(const std::string &folder) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

std::string HiddenTemporaryName(const std::string &fileName, const std::string &suffix) {
  constexpr std::size_t kNameMax = 255;
  std::size_t keep = fileName.size();
  if (1 + keep + suffix.size() > kNameMax) {
    keep = kNameMax > 1 + suffix.size() ? kNameMax - 1 - suffix.size() : 0;
    // Back to the start of a UTF-8 character, so that the shortened name stays well-formed.
    while (keep > 0 && (static_cast<unsigned char>(fileName[keep]) & 0xC0) == 0x80) {
      --keep;
    }
  }
  return "." + fileName.substr(0, keep) + suffix;
}

std::string TemporaryPathFor(const std::string &path) {
  static std::atomic<unsigned> counter{0};
  return FolderPart(path) +
         HiddenTemporaryName(FileNamePart(path), ".lumora-" + std::to_string(getpid()) + "-" +
                                                     std::to_string(counter++) + ".tmp");
}

OutputFile::OutputFile(std::string path)
    : path_(std::move(path)), tempPath_(TemporaryPathFor(path_)) {
  fd_ = open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    ThrowSystemError("Cannot create " + path_, errno);
  }
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) {
    close(fd_);
  }
  if (!committed_) {
    unlink(tempPath_.c_str());
  }
}

void OutputFile::Write(const void *data, std::size_t size) {
  const auto *bytes = static_cast<const unsigned char *>(data);
  while (size > 0) {
    const ssize_t n = write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      ThrowSystemError("Cannot write " + path_, n < 0 ? errno : ENOSPC);
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

void OutputFile::Commit(bool sync) {
  if (sync && fsync(fd_) != 0) {
    ThrowSystemError("Cannot write " + path_, errno);
  }
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) {
    ThrowSystemError("Cannot write " + path_, errno);
  }
  RenameFile(tempPath_, path_);
  committed_ = true;
  if (sync) {
    SyncFolder(FolderPart(path_));
  }
}

} // namespace lumora

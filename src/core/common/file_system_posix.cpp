// The file layer on POSIX systems: descriptors, stat and the Linux extras (renameat2, fadvise,
// huge pages) behind the interface of file_system.h.
#include "common/file_system.h"

#include "common/errors.h"
#include "common/paths.h"
#include "common/rgb_image.h"
#include "common/write_check.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace lumora {

namespace {

// "<what>: <system text>", with the system text alone as the short reason.
[[noreturn]] void ThrowSystemError(const std::string &what, int errorNumber) {
  const std::string reason = std::strerror(errorNumber);
  throw LumoraError(what + ": " + reason, reason);
}

int Fd(UniqueFile::NativeHandle handle) {
  return static_cast<int>(handle);
}

timespec ToTimespec(std::int64_t ns) {
  // Division truncates toward zero, so a time before 1970 can leave a negative remainder, which
  // tv_nsec may not hold. For -1 ns, sec is 0 and frac -1; the correction gives -1 s and
  // 999,999,999 ns, the same instant.
  std::int64_t sec = ns / 1'000'000'000;
  std::int64_t frac = ns % 1'000'000'000;
  if (frac < 0) {
    frac += 1'000'000'000;
    --sec;
  }
  timespec t{};
  t.tv_sec = static_cast<time_t>(sec);
  t.tv_nsec = static_cast<long>(frac);
  return t;
}

FileStatus ToFileStatus(const struct stat &st) {
  FileStatus status;
  status.isRegular = S_ISREG(st.st_mode);
  status.size = static_cast<std::uint64_t>(st.st_size);
  status.modifiedNs =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  status.mode = static_cast<std::uint32_t>(st.st_mode);
  status.volume = static_cast<std::uint64_t>(st.st_dev);
  status.fileId = static_cast<std::uint64_t>(st.st_ino);
  return status;
}

} // namespace

std::string LastErrorText() {
  return std::strerror(errno);
}

bool UniqueFile::Close() {
  if (handle_ == kNone) {
    return true;
  }
  // Release clears handle_ before the close, so even a failed close is not tried again: the number
  // may already belong to another file.
  return close(Fd(Release())) == 0;
}

// Loops because one read may return less than asked. A count below `size` means the end of the
// file and is no error; ReadWholeFile uses it to notice a file that shrank.
std::optional<std::size_t> UniqueFile::ReadFully(void *data, std::size_t size) {
  auto *bytes = static_cast<unsigned char *>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read(Fd(handle_), bytes + done, size - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return std::nullopt;
    }
    if (n == 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::optional<std::size_t> UniqueFile::ReadAt(std::uint64_t offset, void *data, std::size_t size) {
  while (true) {
    // pread leaves the file position alone, so ReadAt can be mixed with ReadFully. The count may
    // be below `size` before the end of the file too, and a caller that needs everything has to
    // ask again.
    const ssize_t n = pread(Fd(handle_), data, size, static_cast<off_t>(offset));
    if (n >= 0) {
      return static_cast<std::size_t>(n);
    }
    if (errno != EINTR) {
      return std::nullopt;
    }
  }
}

namespace {

// Writes all `size` bytes through `writeSome(bytes, size, written so far)` (write, or pwrite at a
// moving offset), again after a signal; a write that makes no progress counts as a full disk.
template <typename WriteSome>
bool WriteFully(const void *data, std::size_t size, const WriteSome &writeSome) {
  // After a partial write the rest follows from where it stopped: if 4 of 10 bytes went out, the
  // next call gets 6 bytes and `written` 4. A size of 0 succeeds without a call.
  const auto *bytes = static_cast<const unsigned char *>(data);
  std::uint64_t written = 0;
  while (size > 0) {
    const ssize_t n = writeSome(bytes, size, written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      if (n == 0) {
        // A write of 0 bytes sets no errno, so one is supplied here for LastErrorText and
        // LastErrorIsDiskFull to report.
        errno = ENOSPC;
      }
      return false;
    }
    bytes += n;
    written += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

} // namespace

bool UniqueFile::WriteAll(const void *data, std::size_t size) {
  // The count written so far is not needed, as write moves the file position itself.
  return WriteFully(data, size, [this](const unsigned char *bytes, std::size_t n, std::uint64_t) {
    return write(Fd(handle_), bytes, n);
  });
}

bool UniqueFile::WriteAllAt(std::uint64_t offset, const void *data, std::size_t size) {
  return WriteFully(data, size,
                    [this, offset](const unsigned char *bytes, std::size_t n, std::uint64_t done) {
                      // pwrite does not move the position, so each call adds the bytes already
                      // written to the starting offset.
                      return pwrite(Fd(handle_), bytes, n, static_cast<off_t>(offset + done));
                    });
}

bool UniqueFile::Truncate(std::uint64_t size) {
  return ftruncate(Fd(handle_), static_cast<off_t>(size)) == 0;
}

bool UniqueFile::Rewind() {
  return lseek(Fd(handle_), 0, SEEK_SET) == 0;
}

std::optional<FileStatus> UniqueFile::Status() const {
  struct stat st {};
  if (fstat(Fd(handle_), &st) != 0) {
    return std::nullopt;
  }
  return ToFileStatus(st);
}

bool UniqueFile::Sync() {
  return fsync(Fd(handle_)) == 0;
}

bool UniqueFile::SetModificationTimeNs(std::int64_t ns) {
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT; // access time stays
  times[1] = ToTimespec(ns);
  return futimens(Fd(handle_), times) == 0;
}

void UniqueFile::DropCachedPages() {
  // A length of 0 means up to the end of the file. Pages not yet written out are not dropped,
  // hence the Sync before it.
  posix_fadvise(Fd(handle_), 0, 0, POSIX_FADV_DONTNEED);
}

UniqueFile OpenForReading(const std::string &path) {
  // O_NONBLOCK keeps the open of a pipe from waiting for a writer; it is switched off again, so
  // that reads behave as usual.
  UniqueFile file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.Valid()) {
    const int flags = fcntl(Fd(file.Native()), F_GETFL);
    if (flags < 0 || fcntl(Fd(file.Native()), F_SETFL, flags & ~O_NONBLOCK) != 0) {
      // Close may overwrite errno, so the reason is put back for LastErrorText. The caller sees an
      // invalid file, as after a failed open.
      const int err = errno;
      file.Close();
      errno = err;
    }
  }
  return file;
}

UniqueFile CreateNewFile(const std::string &path, bool *nameTaken) {
  // O_CREAT with O_EXCL checks the name and creates the file in one step, so two processes cannot
  // both succeed. A symbolic link under the name counts as taken, even a dangling one. The
  // process's umask takes its bits off 0666.
  UniqueFile file(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (nameTaken != nullptr) {
    *nameTaken = !file.Valid() && errno == EEXIST;
  }
  return file;
}

void GrowBuffer(std::vector<std::uint8_t> &buffer, std::size_t size) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  // Only growth past the capacity to 4 MiB or more takes this path, and it discards the old
  // content; a smaller growth keeps it. From 4 MiB on, at least one whole aligned 2 MiB page lies
  // inside the buffer wherever it begins.
  if (size > buffer.capacity() && size >= 2 * kHugePage) {
    buffer.clear(); // nothing to keep: the buffer is about to be refilled
    buffer.shrink_to_fit();
    // Reserving leaves the new memory unwritten, so the hint below is given before resize fills it
    // with zeros; pages already touched would have been set up as small ones.
    buffer.reserve(size);
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    // The start is rounded up and the end down to 2 MiB, so the hint covers only whole huge pages
    // within the buffer. A buffer of 5 MiB starting 1 MiB past a boundary ends at 6 MiB, and the
    // range is 2 to 6 MiB.
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + size) & ~(kHugePage - 1);
    if (last > first) {
      madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE); // a hint only
    }
  }
  buffer.resize(size);
}

namespace {

// Closes the listing on each way out of ListFolder, the throwing ones included.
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
  // Stops at one character, so that "/" stays the root instead of becoming empty.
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
  // Cleared before each readdir, here and at the end of the loop, since readdir leaves errno alone
  // at the end of the folder. A value left by lstat or stat would otherwise pass for a broken
  // listing.
  errno = 0;
  while (dirent *d = readdir(closer.dir)) {
    const std::string name = d->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    DirEntry entry;
    entry.name = name;
    entry.isHidden = IsHiddenName(name);
    struct stat st {};
    // lstat looks at the link itself to set isSymlink, then stat replaces `st` with the target's
    // data, so a link to a folder has both isSymlink and isFolder. An entry removed since readdir
    // named it (ENOENT) stays in the list as neither file nor folder.
    if (lstat((prefix + name).c_str(), &st) == 0) {
      entry.isSymlink = S_ISLNK(st.st_mode);
      if (entry.isSymlink && stat((prefix + name).c_str(), &st) != 0) {
        st.st_mode = 0; // dangling link: neither file nor folder
      }
      entry.isFolder = S_ISDIR(st.st_mode);
      entry.isFile = S_ISREG(st.st_mode);
    } else if (errno != ENOENT) {
      // A folder that may be read but not entered (no search permission) names its entries but
      // hides what they are: its files and folders would pass for neither.
      ThrowSystemError("Cannot list folder " + folder, errno);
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

std::string PathComparisonKey(const std::string &normalPath) {
  return normalPath;
}

std::string CurrentFolder() {
  std::string buffer(4096, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::strlen(buffer.c_str()));
      return buffer;
    }
    // Only ERANGE, a buffer too small, is worth another try. The size doubles from 4096 bytes, and
    // the last attempt is made with 2 MiB.
    if (errno != ERANGE || buffer.size() > (1u << 20)) {
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool PathExists(const std::string &path) {
  struct stat st {};
  // lstat does not follow links, so a dangling link exists here, while FolderExists and FileExists
  // say false for it.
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
    // The search starts one past the last separator, which also skips a leading "/". For "/a/b"
    // the parts are "/a" and then "/a/b"; the last one comes from npos, where substr takes the
    // whole path.
    pos = target.find('/', pos + 1);
    const std::string part = target.substr(0, pos);
    // EEXIST is passed over, as the part may have been there before or been made by another
    // process meanwhile. It may also be a plain file, which the FolderExists at the end finds out.
    if (!part.empty() && mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      return false;
    }
    if (pos == std::string::npos) {
      break;
    }
  }
  return FolderExists(target);
}

FolderCreation CreateFolder(const std::string &path) {
  if (mkdir(path.c_str(), 0777) == 0) {
    return FolderCreation::Created;
  }
  return errno == EEXIST ? FolderCreation::NameTaken : FolderCreation::Failed;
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
  // EINVAL and ENOSYS mean that the file system or the kernel does not support the call, and the
  // hard link is tried instead. Other errors are real failures and are thrown.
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
  // Follows links and answers for plain files only: a folder has a st_size too, but not one that
  // counts its content.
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
  times[1] = ToTimespec(ns);
  // The flag 0 follows a symbolic link, so the time is set on its target, the same file
  // ModificationTimeNs reads.
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool SyncFolder(const std::string &folder) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  // The result is stored before the close, so a failed close does not change the answer.
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

std::string TemporaryPathFor(const std::string &path) {
  // One counter serves all threads and is raised atomically, so no two calls get the same number
  // until it wraps around. The process id keeps runs at the same time apart.
  static std::atomic<unsigned> counter{0};
  return FolderPart(path) +
         HiddenTemporaryName(FileNamePart(path),
                             TemporarySuffix(static_cast<unsigned long>(getpid()), counter++));
}

std::optional<VolumeSpace> SpaceOf(const std::string &path) {
  struct statvfs info {};
  if (statvfs(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  // Block counts are in units of f_frsize, with f_bsize standing in where that is 0: 1000 blocks
  // of 4096 bytes give 4,096,000. f_bavail leaves out the blocks reserved for the superuser, so
  // free can be less than what is unused.
  const std::uint64_t fragment = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  VolumeSpace space;
  space.total = static_cast<std::uint64_t>(info.f_blocks) * fragment;
  space.free = static_cast<std::uint64_t>(info.f_bavail) * fragment;
  return space;
}

} // namespace lumora

namespace lumora {

bool LastErrorIsDiskFull() {
  // A used-up quota (EDQUOT) counts as full too. Ask right after the failed write, before another
  // call changes errno.
  return errno == ENOSPC || errno == EDQUOT;
}

} // namespace lumora

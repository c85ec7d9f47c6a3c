// Real file-system faults for the fault tests: a small tmpfs, a read-only bind mount and the
// immutable flag (each undone by its destructor), pictures of known content, checks of what a
// folder holds, and a child program run with its peak memory.
#pragma once

#include "codecs/jpeg_codec.h"
#include "common/rgb_image.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace lumora::testing {

// One mount made by a test; unmounted by Undo or the destructor, lazily if something still
// holds it, so that a failed test never leaves it behind.
class Mount {
public:
  Mount() = default;
  ~Mount() { Undo(); }
  Mount(const Mount &) = delete;
  Mount &operator=(const Mount &) = delete;

  // A tmpfs of `kib` KiB at `folder` (created if missing). False, with `error` set, when the
  // machine does not allow it.
  bool Tmpfs(const std::string &folder, int kib) {
    std::filesystem::create_directories(folder);
    const std::string data = "size=" + std::to_string(kib) + "k,mode=0755";
    return Done(mount("tmpfs", folder.c_str(), "tmpfs", 0, data.c_str()), folder, "tmpfs");
  }

  // The folder bound onto itself, then made read-only.
  bool ReadOnlyBind(const std::string &folder) {
    if (!Done(mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), folder, "bind")) {
      return false;
    }
    return Done(mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
                folder, "read-only remount");
  }

  // A second view of `from` at `folder`: it stays readable when `from` is detached.
  bool Bind(const std::string &from, const std::string &folder) {
    std::filesystem::create_directories(folder);
    return Done(mount(from.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr), folder, "bind");
  }

  void Undo() {
    while (!mounted_.empty()) {
      const std::string folder = mounted_.back();
      mounted_.pop_back();
      if (umount2(folder.c_str(), 0) != 0) {
        umount2(folder.c_str(), MNT_DETACH);
      }
    }
  }

  std::string error;

private:
  bool Done(int rc, const std::string &folder, const char *what) {
    if (rc != 0) {
      error = std::string(what) + " mount at " + folder + " refused: " + std::strerror(errno) +
              " (needs root with CAP_SYS_ADMIN)";
      return false;
    }
    mounted_.push_back(folder);
    return true;
  }
  std::vector<std::string> mounted_;
};

// The immutable flag of a file or folder (chattr +i), cleared again by the destructor.
class Immutable {
public:
  Immutable() = default;
  ~Immutable() {
    for (const std::string &path : paths_) {
      Change(path, false);
    }
  }
  Immutable(const Immutable &) = delete;
  Immutable &operator=(const Immutable &) = delete;

  // False, with `error` set, where the file system or the process's rights do not allow it.
  bool Set(const std::string &path) {
    if (!Change(path, true)) {
      error = "cannot set the immutable flag on " + path + ": " + std::strerror(errno) +
              " (needs root and a file system such as ext4)";
      return false;
    }
    paths_.push_back(path);
    return true;
  }
  std::string error;

private:
  static bool Change(const std::string &path, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      return false;
    }
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    const int saved = errno;
    close(fd);
    errno = saved;
    return ok;
  }
  std::vector<std::string> paths_;
};

inline std::uint64_t FreeBytes(const std::string &folder) {
  struct statvfs st {};
  if (statvfs(folder.c_str(), &st) != 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

// Space a file of `bytes` takes on a file system of 4 KiB blocks.
inline std::uint64_t Blocks(std::uint64_t bytes) {
  return (bytes + 4095) / 4096 * 4096;
}

// Writes a ballast file so that `leave` bytes stay free (all space is taken when leave is 0).
inline void FillLeaving(const std::string &ballastPath, std::uint64_t leave) {
  const int fd = open(ballastPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << ballastPath;
  const std::string block(4096, 'b');
  const std::string folder = std::filesystem::path(ballastPath).parent_path().string();
  while (FreeBytes(folder) > leave) {
    const std::uint64_t excess = FreeBytes(folder) - leave;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(excess, block.size()));
    if (write(fd, block.data(), n) <= 0) {
      break;
    }
  }
  close(fd);
}

// A picture of noise from a fixed seed: it barely compresses, so its outputs have sizes that
// fill a small disk quickly and are the same from run to run.
inline RgbImage NoiseImage(int width, int height, std::uint32_t seed = 1) {
  RgbImage image;
  image.Resize(width, height);
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::uint8_t &p : image.pixels) {
    state = state * 1664525u + 1013904223u;
    p = static_cast<std::uint8_t>(state >> 24);
  }
  return image;
}

inline std::string JpegBytes(const RgbImage &image, int quality = 90) {
  std::vector<unsigned char> bytes;
  EncodeJpeg(image, quality, bytes);
  return {bytes.begin(), bytes.end()};
}

inline void WriteNoiseJpeg(const std::string &path, int width, int height, std::uint32_t seed = 1) {
  WriteBytes(path, JpegBytes(NoiseImage(width, height, seed)));
}

// Names in the folder, sorted; empty when it cannot be listed.
inline std::vector<std::string> FolderNames(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Temporary files of the writers ("*.lumora-<pid>-<n>.tmp") anywhere below the folder.
inline std::vector<std::string> Leftovers(const std::string &folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find(".lumora-") != std::string::npos) {
      found.push_back(it->path().string());
    }
  }
  return found;
}

// A JPEG file that is complete (SOI ... EOI) and decodes to the given size. DecodeJpeg alone
// would accept a cut-off file, so the end marker is checked too.
inline ::testing::AssertionResult IsCompleteJpeg(const std::string &path, int width, int height) {
  const std::string bytes = ReadBytes(path);
  if (bytes.size() < 4 || bytes.compare(0, 2, "\xFF\xD8") != 0 ||
      bytes.compare(bytes.size() - 2, 2, "\xFF\xD9") != 0) {
    return ::testing::AssertionFailure()
           << path << " is not a complete JPEG (" << bytes.size() << " bytes)";
  }
  try {
    RgbImage image;
    DecodeJpeg(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), image);
    if (image.width != width || image.height != height) {
      return ::testing::AssertionFailure() << path << " is " << image.width << "x" << image.height;
    }
  } catch (const std::exception &e) {
    return ::testing::AssertionFailure() << path << ": " << e.what();
  }
  return ::testing::AssertionSuccess();
}

struct ChildResult {
  int status = -1; // exit status, or 128 + signal
  std::string out;
  std::string err;
  long peakKiB = 0; // the child's peak resident memory (ru_maxrss)
};

// Runs a program in `folder` (no shell, standard input from /dev/null) and reaps it with wait4,
// whose resource usage is that child's own, not that of every child the tests ran before.
inline ChildResult RunChild(const std::string &folder, const std::string &program,
                            const std::vector<std::string> &args) {
  ChildResult result;
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0) {
    return result;
  }
  if (pipe(errPipe) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addclose(&actions, outPipe[0]);
  posix_spawn_file_actions_addclose(&actions, errPipe[0]);
  std::vector<char *> argv{const_cast<char *>(program.c_str())};
  for (const std::string &a : args) {
    argv.push_back(const_cast<char *>(a.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    return result;
  }
  bool outOpen = true;
  bool errOpen = true;
  char buffer[4096];
  while (outOpen || errOpen) {
    fd_set set;
    FD_ZERO(&set);
    if (outOpen)
      FD_SET(outPipe[0], &set);
    if (errOpen)
      FD_SET(errPipe[0], &set);
    if (select(std::max(outPipe[0], errPipe[0]) + 1, &set, nullptr, nullptr, nullptr) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    for (auto [fd, open, text] : {std::tuple{outPipe[0], &outOpen, &result.out},
                                  std::tuple{errPipe[0], &errOpen, &result.err}}) {
      if (*open && FD_ISSET(fd, &set)) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
          *open = false;
        } else {
          text->append(buffer, static_cast<std::size_t>(n));
        }
      }
    }
  }
  close(outPipe[0]);
  close(errPipe[0]);
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.peakKiB = usage.ru_maxrss;
  return result;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return lines;
}

inline bool Contains(const std::vector<std::string> &lines, const std::string &line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The first line that begins with `prefix`, or "" when none does.
inline std::string LineStartingWith(const std::vector<std::string> &lines,
                                    const std::string &prefix) {
  for (const std::string &line : lines) {
    if (line.rfind(prefix, 0) == 0) {
      return line;
    }
  }
  return {};
}

} // namespace lumora::testing

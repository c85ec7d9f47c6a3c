// Real file-system faults for the fault tests: a small tmpfs, a read-only bind mount and the
// immutable flag (each undone by its destructor), pictures of known content, and checks of what a
// folder and a log hold.
#pragma once

#include "codecs/jpeg_codec.h"
#include "common/rgb_image.h"
#include "support/folder_names.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace lumora::testing {

// What follows a picture's line in the conversion log when it could not be converted.
inline constexpr const char *kBadFormatSuffix = " !!! Error. Bad format?";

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

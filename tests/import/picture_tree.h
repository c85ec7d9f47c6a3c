// Picture files with chosen modification times for the import tests, and a folder that refuses
// deletions.
#pragma once

#include "common/file_system.h"
#include "common/local_time.h"
#include "import/import_scan.h"
#include "support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lumora::testing {

inline LocalDateTime At(int hour, int minute, int second, int day = 9) {
  return {2011, 3, day, hour, minute, second};
}

// Writes the file (with its folders) and sets its modification time; returns the entry the scan
// would make for it.
inline ImportPicture MakePicture(const std::string &path, const LocalDateTime &time,
                                 const std::string &content = {}) {
  std::filesystem::create_directories(FsPath(path).parent_path());
  WriteBytes(path, content.empty() ? "picture " + path : content);
  const std::int64_t ns = FromLocal(time);
  SetModificationTimeNs(path, ns);
  return {NativePath(path), ToDosPrecision(time), ns};
}

// Makes a folder refuse deletions for as long as it lives: the immutable attribute as root
// (permissions do not bind root), a read-only folder otherwise. Windows has neither for folders
// (its read-only attribute does not stop deleting the files inside), so Works() is false there.
class DeletionBlocker {
public:
  explicit DeletionBlocker(std::string folder) : folder_(std::move(folder)) {
#ifndef _WIN32
    if (geteuid() == 0) {
      immutable_ = std::system(("chattr +i '" + folder_ + "' 2>/dev/null").c_str()) == 0;
    } else {
      chmod(folder_.c_str(), 0555);
    }
    const std::string probe = folder_ + "/probe";
    testing::WriteBytes(probe, "p");
    works_ = !PathExists(probe);
    lumora::DeleteFile(probe);
#endif
  }
  ~DeletionBlocker() {
#ifndef _WIN32
    if (immutable_) {
      std::system(("chattr -i '" + folder_ + "'").c_str());
    }
    chmod(folder_.c_str(), 0755);
#endif
  }
  bool Works() const {
    return works_;
  }

private:
  std::string folder_;
  bool immutable_ = false;
  bool works_ = false;
};

} // namespace lumora::testing

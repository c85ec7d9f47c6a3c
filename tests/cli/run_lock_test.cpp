// Two runs at once: lumora-cli does not start on a folder that another process holds, says so,
// touches nothing, and starts once that process has ended, also when it was killed.
#include "common/run_lock.h"
#include "import/picture_tree.h"
#include "support/folder_names.h"
#include "support/run_command.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace lumora {
namespace {

using testing::At;
using testing::FolderNames;
using testing::MakePicture;
using testing::RunCommand;
using testing::TempFolder;

const std::string kCli = LUMORA_CLI;

// Another run in a process of its own: it takes the lock and holds it until it is killed.
class LockHolder {
public:
  LockHolder(const std::string &folder, LockUse use) {
    int ready[2];
    if (pipe(ready) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      RunLock lock;
      const char taken = lock.Add(folder, use) == LockResult::Locked ? 'y' : 'n';
      if (write(ready[1], &taken, 1) == 1) {
        for (;;) {
          pause();
        }
      }
      _exit(1);
    }
    close(ready[1]);
    char taken = 'n';
    locked_ = pid_ > 0 && read(ready[0], &taken, 1) == 1 && taken == 'y';
    close(ready[0]);
  }
  ~LockHolder() { Kill(); }
  LockHolder(const LockHolder &) = delete;
  LockHolder &operator=(const LockHolder &) = delete;

  bool Locked() const { return locked_; }
  // Ends it without a chance to clean up, as a crash does.
  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

class TwoRuns : public ::testing::Test {
protected:
  void SetUp() override {
    picture = MakePicture(src + "/DCIM/100CAM/IMG_1.JPG", At(10, 0, 0)).Path;
    std::filesystem::create_directories(dest);
  }
  std::string InUse(const std::string &folder) const {
    return "lumora-cli: \"" + folder + "\" is in use by another Lumora run\n";
  }

  TempFolder tmp;
  std::string src = tmp / "card";
  std::string dest = tmp / "photos";
  std::string picture;
};

TEST_F(TwoRuns, AnImportDoesNotStartOnAFolderAnotherRunHolds) {
  struct HeldCase {
    const char *what;
    std::string folder;
    LockUse use;
    bool starts;
    std::string named; // the folder the refusal names
  };
  const HeldCase cases[] = {
      {"a move of the same card", src, LockUse::Exclusive, false, src},
      {"an import into the card", src, LockUse::Shared, false, src},
      {"a move out of the destination", dest, LockUse::Exclusive, false, dest},
      {"another import into the destination", dest, LockUse::Shared, true, ""},
  };
  for (const HeldCase &c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dest);
    std::filesystem::create_directories(dest);
    LockHolder other(c.folder, c.use);
    ASSERT_TRUE(other.Locked());
    const auto result = RunCommand(kCli, {"import", "--move", src, dest});
    if (c.starts) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_FALSE(FileExists(picture));
      MakePicture(picture, At(10, 0, 0));
      continue;
    }
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, InUse(c.named));
    EXPECT_TRUE(result.out.empty());
    EXPECT_TRUE(FileExists(picture));
    EXPECT_TRUE(FolderNames(dest).empty());

    // The other run crashes: its lock goes with it, and the import runs.
    other.Kill();
    const auto again = RunCommand(kCli, {"import", "--move", src, dest});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_FALSE(FileExists(picture));
    MakePicture(picture, At(10, 0, 0));
  }
}

// A run's lock covers the folders inside its folder: an import of a camera folder while the whole
// card is being moved, or of the card while one of its folders is, is refused as a run on the
// same folder is; runs side by side below one folder both go.
TEST_F(TwoRuns, NestedRunsExcludeEachOther) {
  const std::string camera = src + "/DCIM/100CAM";
  const std::string other = src + "/DCIM/101CAM";
  std::filesystem::create_directories(other);
  struct NestedCase {
    const char *what;
    std::string held;
    std::vector<std::string> command;
    bool starts;
    std::string named;
  };
  const NestedCase cases[] = {
      {"a camera folder of a card being moved",
       src,
       {"import", "--move", camera, dest},
       false,
       camera},
      {"the card while a camera folder is moved",
       camera,
       {"import", "--move", src, dest},
       false,
       src},
      {"a conversion inside a card being moved", src, {"convert", camera}, false, camera},
      {"a camera folder beside one being moved",
       other,
       {"import", "--copy", camera, dest},
       true,
       ""},
  };
  for (const NestedCase &c : cases) {
    SCOPED_TRACE(c.what);
    LockHolder holder(c.held, LockUse::Exclusive);
    ASSERT_TRUE(holder.Locked());
    const auto result = RunCommand(kCli, c.command);
    if (c.starts) {
      EXPECT_EQ(result.status, 0) << result.err;
      continue;
    }
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.err, InUse(c.named));
    EXPECT_TRUE(FileExists(picture));
    EXPECT_TRUE(FolderNames(dest).empty());
  }
}

TEST_F(TwoRuns, AConversionDoesNotStartOnAFolderAnotherRunHolds) {
  const std::string folder = tmp / "trip";
  std::filesystem::create_directories(folder);
  testing::WriteBytes(folder + "/a.bmp", "not really a picture");
  LockHolder other(folder, LockUse::Exclusive);
  ASSERT_TRUE(other.Locked());
  const auto result = RunCommand(kCli, {"convert", folder});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.err, InUse(folder));
  EXPECT_TRUE(result.out.empty());
  EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"a.bmp"});

  // An import out of the folder that a conversion is working in does not start either.
  const auto import = RunCommand(kCli, {"import", "--move", folder, dest});
  EXPECT_EQ(import.status, 3);
  EXPECT_EQ(import.err, InUse(folder));

  other.Kill();
  const auto again = RunCommand(kCli, {"convert", folder});
  EXPECT_EQ(again.status, 1) << again.err; // it ran: its one picture is not one
  EXPECT_TRUE(FolderExists(folder + "/trip Revised"));
}

} // namespace
} // namespace lumora

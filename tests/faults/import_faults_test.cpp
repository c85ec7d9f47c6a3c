// The import run under real faults: a destination that fills up in the middle of a copy, sources
// that cannot be read when their turn comes, and a card taken out while the run is going. A move
// must never delete a source whose copy was not written and verified.
#include "common/file_system.h"
#include "faults/fault_support.h"
#include "import/import_run.h"
#include "import/import_scan.h"
#include "import/picture_tree.h"
#include "support/folder_names.h"
#include "support/memory_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {
namespace {

using testing::At;
using testing::MakePicture;
using testing::MemoryLog;
using testing::TempFolder;

constexpr const char *kNotCopied = " !!! Error. Not copied.";
const LocalDateTime kStart{2011, 3, 9, 14, 5, 7};
const std::string kRunFolder = "2011-03-09-14-05-07";

class ImportFaults : public ::testing::Test {
protected:
  void SetUp() override { std::filesystem::create_directories(destination); }
  void TearDown() override { mount.Undo(); }

  ImportOptions Move() const {
    ImportOptions options;
    options.Operation = ImportOperation::Move;
    options.IntervalMinutes = 0;
    options.DestinationFolder = destination + "/";
    options.SourceFolder = card;
    return options;
  }
  // Pictures one minute apart, named p1.jpg ..., `sizes` bytes each, of distinct content.
  ImportList MakeCard(const std::vector<std::size_t> &sizes) {
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const std::string name = "p" + std::to_string(i + 1) + ".jpg";
      std::string content(sizes[i], static_cast<char>('a' + i));
      content.replace(0, name.size(), name);
      MakePicture(card + "/DCIM/" + name, At(10, static_cast<int>(i), 0), content);
      originals[name] = content;
    }
    ImportList list = ScanFolder(card).Pictures;
    SortImportList(list);
    return list;
  }
  std::string Group() const { return destination + "/" + kRunFolder + "/1/"; }
  // The picture's line with what follows it ("" when it has no line).
  std::string LineOf(const std::string &name) const {
    for (const std::string &line : log.Lines()) {
      if (line.rfind(card + "/DCIM/" + name, 0) == 0) {
        return line.substr(card.size() + 6);
      }
    }
    return {};
  }
  // A moved picture: its copy holds the original content and its source is gone.
  void ExpectMoved(const std::string &name) const {
    EXPECT_EQ(LineOf(name), name);
    EXPECT_EQ(testing::ReadBytes(Group() + name), originals.at(name)) << name;
    EXPECT_FALSE(PathExists(cardView + "/DCIM/" + name)) << name;
  }

  TempFolder tmp;
  std::string card = tmp / "card";
  std::string cardView = card; // where the card's content can be seen after the run
  std::string destination = tmp / "destination";
  std::map<std::string, std::string> originals;
  MemoryLog log;
  testing::Mount mount;
};

// The destination fills up halfway through the third picture: the run stops there with one
// message instead of trying every picture after it; what was not copied stays on the card.
TEST_F(ImportFaults, DestinationFullInTheMiddleOfACopy) {
  if (!mount.Tmpfs(destination, 256)) {
    GTEST_SKIP() << mount.error;
  }
  const ImportList list = MakeCard({100'000, 100'000, 100'000, 10'000});
  ImportOptions options = Move();
  std::vector<ImportFileRecord> records;
  options.OnFile = [&records](const ImportFileRecord &record) { records.push_back(record); };

  const RunOutcome outcome = RunImport(options, {list}, log, kStart);

  EXPECT_EQ(outcome.end, RunOutcome::End::Stopped);
  EXPECT_EQ(outcome.Errors(), 1);
  EXPECT_EQ(outcome.message, "The disk of " + destination +
                                 " is full: 2 pictures were not copied and stay on the card.");
  ExpectMoved("p1.jpg");
  ExpectMoved("p2.jpg");
  EXPECT_EQ(LineOf("p3.jpg"), std::string("p3.jpg") + kNotCopied);
  EXPECT_EQ(LineOf("p4.jpg"), "");
  for (const char *name : {"p3.jpg", "p4.jpg"}) {
    EXPECT_FALSE(PathExists(Group() + name));
    EXPECT_EQ(testing::ReadBytes(card + "/DCIM/" + name), originals.at(name));
  }
  EXPECT_TRUE(testing::Contains(log.Lines(), "Error: " + outcome.message));
  EXPECT_EQ(testing::Leftovers(destination), std::vector<std::string>());
  EXPECT_EQ(log.Lines().back(), "Finished: 1 error.");
  // The record of the file the disk refused says that the disk was full; no file after it had
  // its turn.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].result, ImportFileRecord::Result::Moved);
  EXPECT_EQ(records[2].result, ImportFileRecord::Result::Failed);
  ASSERT_EQ(records[2].problems.size(), 1u);
  EXPECT_TRUE(records[2].problems[0].diskFull);
  EXPECT_EQ(records[2].problems[0].reason, "No space left on device");
}

// A destination that takes no folder: the run does not start, and the card stays as it was.
TEST_F(ImportFaults, ReadOnlyDestinationLeavesTheCardAsItWas) {
  const ImportList list = MakeCard({3000, 3000});
  if (!mount.ReadOnlyBind(destination)) {
    GTEST_SKIP() << mount.error;
  }

  const RunOutcome outcome = RunImport(Move(), {list}, log, kStart);

  EXPECT_EQ(outcome.end, RunOutcome::End::NotStarted);
  EXPECT_EQ(outcome.message, "Cannot create the run folder \"" + destination + "/" + kRunFolder +
                                 "\": Read-only file system");
  for (const char *name : {"p1.jpg", "p2.jpg"}) {
    EXPECT_EQ(testing::ReadBytes(card + "/DCIM/" + name), originals.at(name));
  }
  EXPECT_EQ(testing::FolderNames(destination), std::vector<std::string>());
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"Error: " + outcome.message});
}

enum class Unreadable { Deleted, DanglingLink, Folder };

struct UnreadableCase {
  const char *label;
  Unreadable kind;
};

class UnreadableSource : public ImportFaults,
                         public ::testing::WithParamInterface<UnreadableCase> {};

// The source of the second picture changes between the scan and its turn. Its line says it was
// not copied, nothing is written under its name, and what is at its path stays as it is.
TEST_P(UnreadableSource, IsReportedAndLeftAlone) {
  const ImportList list = MakeCard({3000, 3000, 3000});
  // A link that leads nowhere is no picture for the scan, whatever its name.
  std::filesystem::create_symlink(card + "/nowhere", card + "/DCIM/ghost.jpg");
  ImportList rescanned = ScanFolder(card).Pictures;
  EXPECT_EQ(rescanned.size(), 3u);

  const std::string victim = card + "/DCIM/p2.jpg";
  std::filesystem::remove(victim);
  switch (GetParam().kind) {
  case Unreadable::Deleted:
    break;
  case Unreadable::DanglingLink:
    std::filesystem::create_symlink(card + "/gone.jpg", victim);
    break;
  case Unreadable::Folder:
    std::filesystem::create_directory(victim);
    break;
  }

  const int errors = RunImport(Move(), {list}, log, kStart).Errors();

  EXPECT_EQ(errors, 1);
  ExpectMoved("p1.jpg");
  ExpectMoved("p3.jpg");
  EXPECT_EQ(LineOf("p2.jpg"), std::string("p2.jpg") + kNotCopied);
  EXPECT_FALSE(PathExists(Group() + "p2.jpg"));
  EXPECT_EQ(PathExists(victim), GetParam().kind != Unreadable::Deleted);
  EXPECT_TRUE(std::filesystem::is_symlink(card + "/DCIM/ghost.jpg"));
  EXPECT_EQ(testing::Leftovers(tmp.Path()), std::vector<std::string>());
  EXPECT_EQ(log.Lines().back(), "Finished: 1 error.");
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableSource,
                         ::testing::Values(UnreadableCase{"Deleted", Unreadable::Deleted},
                                           UnreadableCase{"DanglingLink", Unreadable::DanglingLink},
                                           UnreadableCase{"Folder", Unreadable::Folder}),
                         [](const auto &info) { return std::string(info.param.label); });

enum class Special { Pipe, LinkToPipe, LinkToDevice };

struct SpecialCase {
  const char *label;
  Special kind;
};

class SpecialSource : public ImportFaults, public ::testing::WithParamInterface<SpecialCase> {};

// A pipe or device under a picture's name, put there after the scan: the copy neither waits for a
// writer nor reads for ever; the picture is reported as not copied and the others are moved.
TEST_P(SpecialSource, IsNotCopiedAndDoesNotStopTheRun) {
  ImportList list = MakeCard({3000, 3000});
  const std::string special = card + "/DCIM/x.jpg";
  const std::string pipe = tmp / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  switch (GetParam().kind) {
  case Special::Pipe:
    ASSERT_EQ(mkfifo(special.c_str(), 0644), 0);
    break;
  case Special::LinkToPipe:
    std::filesystem::create_symlink(pipe, special);
    break;
  case Special::LinkToDevice:
    std::filesystem::create_symlink("/dev/zero", special);
    break;
  }
  list.insert(list.begin() + 1, {special, At(10, 0, 30), std::nullopt});

  const int errors = RunImport(Move(), {list}, log, kStart).Errors();

  EXPECT_EQ(errors, 1);
  ExpectMoved("p1.jpg");
  ExpectMoved("p2.jpg");
  EXPECT_EQ(LineOf("x.jpg"), std::string("x.jpg") + kNotCopied);
  EXPECT_FALSE(PathExists(Group() + "x.jpg"));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(special)));
  EXPECT_EQ(testing::Leftovers(tmp.Path()), std::vector<std::string>());
  EXPECT_EQ(log.Lines().back(), "Finished: 1 error.");
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialSource,
                         ::testing::Values(SpecialCase{"Pipe", Special::Pipe},
                                           SpecialCase{"LinkToPipe", Special::LinkToPipe},
                                           SpecialCase{"LinkToDevice", Special::LinkToDevice}),
                         [](const auto &info) { return std::string(info.param.label); });

class CardRemoved : public ImportFaults, public ::testing::WithParamInterface<bool> {};

// The card goes away while the third of five pictures is announced: taken out (its file system
// detached) or its folder deleted by another program. The first two are moved, the rest report
// that they were not copied, and nothing is deleted from the card that was not copied first.
TEST_P(CardRemoved, MidRun) {
  const bool takenOut = GetParam();
  if (takenOut) {
    // A second view of the card's file system shows what is on it after it was taken out.
    if (!mount.Tmpfs(card, 1024) || !mount.Bind(card, tmp / "card-view")) {
      GTEST_SKIP() << mount.error;
    }
    cardView = tmp / "card-view";
  }
  const ImportList list = MakeCard({2000, 2000, 2000, 2000, 2000});
  log.onReport = [&](MemoryLog &l) {
    if (l.Position() != 3) {
      return;
    }
    if (takenOut) {
      umount2(card.c_str(), MNT_DETACH);
    } else {
      std::filesystem::remove_all(card);
    }
  };

  const int errors = RunImport(Move(), {list}, log, kStart).Errors();

  EXPECT_EQ(errors, 3);
  ExpectMoved("p1.jpg");
  ExpectMoved("p2.jpg");
  for (const char *name : {"p3.jpg", "p4.jpg", "p5.jpg"}) {
    EXPECT_EQ(LineOf(name), std::string(name) + kNotCopied);
    EXPECT_FALSE(PathExists(Group() + name));
  }
  if (takenOut) {
    EXPECT_EQ(testing::FolderNames(cardView + "/DCIM"),
              (std::vector<std::string>{"p3.jpg", "p4.jpg", "p5.jpg"}));
    for (const char *name : {"p3.jpg", "p4.jpg", "p5.jpg"}) {
      EXPECT_EQ(testing::ReadBytes(cardView + "/DCIM/" + name), originals.at(name)) << name;
    }
  }
  EXPECT_EQ(testing::Leftovers(destination), std::vector<std::string>());
  EXPECT_EQ(log.Lines().back(), "Finished: 3 errors.");
}

INSTANTIATE_TEST_SUITE_P(Ways, CardRemoved, ::testing::Bool(), [](const auto &info) {
  return info.param ? "TakenOut" : "FolderDeleted";
});

// An exFAT stick as this kernel mounts one: an image on a loop device through FUSE, which has
// neither renameat2 without replacing nor hard links, and takes names without regard to case.
class ExfatStick {
public:
  explicit ExfatStick(const std::string &folder) : folder_(folder), image_(folder + ".img") {
    if (geteuid() != 0 || std::system("command -v mkfs.exfat mount.exfat-fuse losetup "
                                      ">/dev/null 2>&1") != 0) {
      why_ = "needs root, exfatprogs and exfat-fuse";
      return;
    }
    std::filesystem::create_directories(folder_);
    const std::string loopFile = folder_ + ".loop";
    if (std::system(("truncate -s 64M '" + image_ + "' && mkfs.exfat '" + image_ +
                     "' >/dev/null 2>&1 && losetup -f --show '" + image_ + "' > '" + loopFile + "'")
                        .c_str()) != 0) {
      why_ = "no loop device for the image";
      return;
    }
    loop_ = testing::ReadBytes(loopFile);
    while (!loop_.empty() && loop_.back() == '\n') {
      loop_.pop_back();
    }
    if (std::system(
            ("mount.exfat-fuse '" + loop_ + "' '" + folder_ + "' >/dev/null 2>&1").c_str()) != 0) {
      why_ = "FUSE refused the mount";
      return;
    }
    mounted_ = true;
  }
  ~ExfatStick() {
    if (mounted_) {
      std::system(("umount '" + folder_ + "'").c_str());
    }
    if (!loop_.empty()) {
      std::system(("losetup -d '" + loop_ + "'").c_str());
    }
    std::filesystem::remove(image_);
  }
  ExfatStick(const ExfatStick &) = delete;
  ExfatStick &operator=(const ExfatStick &) = delete;

  bool Mounted() const { return mounted_; }
  const std::string &Why() const { return why_; }

private:
  std::string folder_;
  std::string image_;
  std::string loop_;
  std::string why_;
  bool mounted_ = false;
};

// Importing onto the stick: every picture arrives under a name of its own (IMG_0001.JPG and
// img_0001.jpg are one name there), equal content shares one copy, no temporary file stays, the
// times are kept, and a move deletes the sources.
TEST_F(ImportFaults, MoveOntoARealExfatStick) {
  const std::string stick = tmp / "stick";
  ExfatStick mounted(stick);
  if (!mounted.Mounted()) {
    GTEST_SKIP() << "no exFAT stick here: " << mounted.Why();
  }
  ImportList list = {MakePicture(card + "/100CAM/IMG_0001.JPG", At(10, 0, 0), "first"),
                     MakePicture(card + "/101CAM/img_0001.jpg", At(10, 0, 2), "second"),
                     MakePicture(card + "/102CAM/IMG_0001.JPG", At(10, 0, 4), "first")};
  ImportOptions options = Move();
  options.DestinationFolder = stick + "/";
  options.WriteChecksums = true;
  EXPECT_EQ(RunImport(options, {list}, log, kStart).Errors(), 0);
  const std::string group = stick + "/" + kRunFolder + "/1/";
  EXPECT_EQ(testing::FolderNames(group),
            (std::vector<std::string>{"IMG_0001.JPG", "img_0001 (2).jpg"}));
  EXPECT_EQ(testing::ReadBytes(group + "IMG_0001.JPG"), "first");
  EXPECT_EQ(testing::ReadBytes(group + "img_0001 (2).jpg"), "second");
  EXPECT_EQ(*ModificationTimeNs(group + "img_0001 (2).jpg"), FromLocal(At(10, 0, 2)));
  EXPECT_EQ(log.Lines().back(), "Finished.");
  for (const ImportPicture &p : list) {
    EXPECT_FALSE(FileExists(p.Path)) << p.Path;
  }
}

} // namespace
} // namespace lumora

// The conversion run under real file-system faults: a disk that fills up, an output folder that
// cannot be written, an output that cannot be replaced, and source files that vanish or change
// while the run is going.
#include "common/errors.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "conversion/conversion_run.h"
#include "faults/fault_support.h"
#include "support/memory_log.h"
#include "support/outcome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <sys/mount.h>

namespace lumora {
namespace {

using testing::FixedAnswer;
using testing::MemoryLog;
using testing::TempFolder;

// The memory log with the reasons the run gives for its failed pictures, by name.
class ReasonLog : public MemoryLog {
public:
  void PictureProblem(const std::string &name, const std::string &reason) override {
    reasons[name] += (reasons[name].empty() ? "" : "; ") + reason;
  }
  std::map<std::string, std::string> reasons;
};

std::string Summary(int processed, int errors) {
  return "Finished: " + std::to_string(processed) + " pictures processed, " +
         std::to_string(errors) + " errors.";
}

// Page count as poppler's pdfinfo reads it; -1 when it cannot read the file.
int PdfPages(const std::string &path) {
  const testing::CommandResult run = testing::RunCommand("/usr/bin/env", {"pdfinfo", path});
  const std::size_t at = run.out.find("Pages:");
  return run.status != 0 || at == std::string::npos ? -1 : std::stoi(run.out.substr(at + 6));
}

class ConversionFaults : public ::testing::Test {
protected:
  void TearDown() override {
    immutable.reset();
    mount.Undo();
  }

  RunOutcome Run() {
    options.SourceFolder = source;
    FixedAnswer yes(true);
    return RunConversion(options, *log, yes);
  }
  std::string Output() const {
    return source + "/" + std::filesystem::path(source).filename().string() + " Revised";
  }
  // The picture's line in the log ("" when it has none).
  std::string LineOf(const std::string &name) const {
    for (const std::string &line : log->Lines()) {
      if (line == name || line == name + testing::kBadFormatSuffix) {
        return line;
      }
    }
    return {};
  }

  TempFolder tmp;
  std::string source;
  ConversionOptions options;
  std::unique_ptr<ReasonLog> log = std::make_unique<ReasonLog>();
  testing::Mount mount;
  std::unique_ptr<testing::Immutable> immutable = std::make_unique<testing::Immutable>();
};

// --- The output disk fills up ---------------------------------------------------------------

struct DiskFullCase {
  const char *label;
  bool pdfAndZip;
  int outputsRoom; // free space before the run, in outputs' worth (0: none at all)
};

class OutputDiskFull : public ConversionFaults,
                       public ::testing::WithParamInterface<DiskFullCase> {};

TEST_P(OutputDiskFull, TheRunStopsAtTheFullDiskWithOneMessageAndLeavesNothingHalfWritten) {
  const DiskFullCase c = GetParam();
  constexpr int kPictures = 8;
  const std::string picture = testing::JpegBytes(testing::NoiseImage(320, 240));

  // The size of one output, from the same picture converted on the ordinary disk.
  source = tmp / "reference";
  std::filesystem::create_directory(source);
  testing::WriteBytes(source + "/p.jpg", picture);
  ASSERT_EQ(Run().done, 1);
  const std::uint64_t outputSize = *FileSize(Output() + "/p_640x480.jpg");

  const std::string disk = tmp / "disk";
  if (!mount.Tmpfs(disk, 8192)) {
    GTEST_SKIP() << mount.error;
  }
  source = disk + "/Pictures";
  std::filesystem::create_directory(source);
  for (int i = 1; i <= kPictures; ++i) {
    testing::WriteBytes(source + "/p" + std::to_string(i) + ".jpg", picture);
  }
  // Room for a few outputs (with their PDF copies, which are smaller) and half of one more, or
  // none at all.
  const std::uint64_t perPicture = testing::Blocks(outputSize) * (c.pdfAndZip ? 2 : 1);
  testing::FillLeaving(disk + "/ballast", c.outputsRoom == 0 ? 0
                                                             : c.outputsRoom * perPicture +
                                                                   testing::Blocks(outputSize) / 2);
  ASSERT_LT(testing::FreeBytes(disk), (c.outputsRoom + 1) * perPicture);

  log = std::make_unique<ReasonLog>();
  options = ConversionOptions();
  options.CreatePdf = c.pdfAndZip;
  options.PicturesPerPage = 3;
  options.CreateZip = c.pdfAndZip;
  const RunOutcome result = Run();

  // The run stops at the first picture the full disk refuses, with one message for the rest.
  EXPECT_EQ(log->Lines().back(), Summary(result.done, result.failed));
  EXPECT_EQ(result.end, RunOutcome::End::Stopped);
  EXPECT_EQ(result.failed, 1);
  EXPECT_GE(result.done, c.outputsRoom);
  if (!c.pdfAndZip) {
    EXPECT_EQ(result.done, c.outputsRoom);
  }
  const int left = kPictures - result.done;
  EXPECT_EQ(result.message, "The disk of " + Output() + " is full: " + std::to_string(left) +
                                (left == 1 ? " picture was" : " pictures were") +
                                " not converted.");
  EXPECT_EQ(testing::LineStartingWith(log->Lines(), "Error: The disk of "),
            "Error: " + result.message);
  for (int i = 1; i <= kPictures; ++i) {
    const std::string name = "p" + std::to_string(i) + ".jpg";
    const std::string line = LineOf(name);
    const std::string output = Output() + "/p" + std::to_string(i) + "_640x480.jpg";
    if (i <= result.done) {
      EXPECT_EQ(line, name);
      EXPECT_TRUE(testing::IsCompleteJpeg(output, 640, 480));
      EXPECT_EQ(log->reasons.count(name), 0u) << log->reasons[name];
    } else if (i == result.done + 1) {
      EXPECT_EQ(line, name + testing::kBadFormatSuffix);
      EXPECT_EQ(log->reasons[name], "No space left on device");
    } else {
      EXPECT_EQ(line, "") << name << " was tried after the disk was full";
    }
    if (i > result.done && !c.pdfAndZip) {
      // Without a PDF copy, the only output is the sized one: a failed picture has none.
      EXPECT_FALSE(PathExists(output)) << name;
    }
  }
  // Whatever is under an output name is a whole picture; no copy or temporary file is left.
  for (const std::string &name : testing::FolderNames(Output())) {
    if (name == "Lumora.pdf") {
      continue;
    }
    EXPECT_NE(name.find("_640x480.jpg"), std::string::npos) << name;
    EXPECT_TRUE(testing::IsCompleteJpeg(Output() + "/" + name, 640, 480));
  }
  EXPECT_EQ(testing::Leftovers(disk), std::vector<std::string>());
  for (int i = 1; i <= kPictures; ++i) { // the sources are untouched
    EXPECT_EQ(testing::ReadBytes(source + "/p" + std::to_string(i) + ".jpg"), picture);
  }

  if (c.pdfAndZip) {
    // The book may still fit where its copies were; if not, it says so and leaves no file. With
    // no picture converted there is no book to write at all.
    const std::string pdfError = testing::LineStartingWith(log->Lines(), "PDF error: ");
    if (result.done == 0) {
      EXPECT_EQ(pdfError, "PDF error: Lumora.pdf was not written: no picture went into the book");
      EXPECT_FALSE(PathExists(Output() + "/Lumora.pdf"));
    } else if (!pdfError.empty()) {
      EXPECT_NE(pdfError.find("No space left on device"), std::string::npos) << pdfError;
      EXPECT_FALSE(PathExists(Output() + "/Lumora.pdf"));
    } else {
      EXPECT_EQ(PdfPages(Output() + "/Lumora.pdf"), (result.done + 2) / 3);
    }
    // The archive is not tried on a disk that took no more: it counts as not written.
    EXPECT_FALSE(testing::Contains(log->Lines(), "Creating ZIP archive"));
    EXPECT_TRUE(testing::Missing(result, "Lumora.zip"));
    EXPECT_FALSE(PathExists(Output() + "/Lumora.zip"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputDiskFull,
                         ::testing::Values(DiskFullCase{"PicturesOnly", false, 2},
                                           DiskFullCase{"WithPdfAndZip", true, 2},
                                           DiskFullCase{"FullFromTheStartWithPdfAndZip", true, 0}),
                         [](const auto &info) { return std::string(info.param.label); });

// --- An output folder that cannot be written ------------------------------------------------

enum class Lock { ReadOnlyMount, ImmutableFolder };

class UnwritableOutputFolder : public ConversionFaults,
                               public ::testing::WithParamInterface<Lock> {};

TEST_P(UnwritableOutputFolder, TheRunDoesNotStartAndTheOldFilesStay) {
  source = tmp / "Pictures";
  std::filesystem::create_directories(source + "/Pictures Revised");
  for (const char *name : {"a.jpg", "b.png", "c.jpg"}) {
    if (std::string(name).ends_with(".png")) {
      testing::WriteBytes(source + "/" + name, testing::ReadBytes(std::string(LUMORA_TESTDATA) +
                                                                  "/pngsuite/basn2c08.png"));
    } else {
      testing::WriteNoiseJpeg(source + "/" + name, 64, 48);
    }
  }
  const std::map<std::string, std::string> old = {{"a_640x480.jpg", "older output"},
                                                  {"Lumora.pdf", "older book"},
                                                  {"Lumora.zip", "older archive"}};
  for (const auto &[name, content] : old) {
    testing::WriteBytes(Output() + "/" + name, content);
  }
  if (GetParam() == Lock::ReadOnlyMount ? !mount.ReadOnlyBind(Output())
                                        : !immutable->Set(Output())) {
    GTEST_SKIP() << (GetParam() == Lock::ReadOnlyMount ? mount.error : immutable->error);
  }

  options.CreatePdf = true;
  options.CreateZip = true;
  const RunOutcome result = Run();

  // The earlier book cannot be removed: nothing is converted, and one message says why.
  const std::string reason =
      GetParam() == Lock::ReadOnlyMount ? "Read-only file system" : "Operation not permitted";
  EXPECT_EQ(result.end, RunOutcome::End::NotStarted);
  EXPECT_EQ(result.message, "Cannot remove the earlier \"" + Output() + "/Lumora.pdf\": " + reason);
  EXPECT_EQ(result.done + result.failed, 0);
  EXPECT_TRUE(result.missingOutputs.empty());
  EXPECT_TRUE(log->Lines().empty());
  for (const auto &[name, content] : old) {
    EXPECT_EQ(testing::ReadBytes(Output() + "/" + name), content) << name;
  }
  EXPECT_EQ(testing::FolderNames(Output()).size(), old.size());
}

INSTANTIATE_TEST_SUITE_P(Locks, UnwritableOutputFolder,
                         ::testing::Values(Lock::ReadOnlyMount, Lock::ImmutableFolder),
                         [](const auto &info) {
                           return info.param == Lock::ReadOnlyMount ? "ReadOnlyMount"
                                                                    : "ImmutableFolder";
                         });

TEST_F(ConversionFaults, AnOutputThatCannotBeReplacedFailsOnlyItsOwnPicture) {
  source = tmp / "Pictures";
  std::filesystem::create_directories(source + "/Pictures Revised");
  testing::WriteNoiseJpeg(source + "/a.jpg", 64, 48);
  testing::WriteNoiseJpeg(source + "/b.jpg", 64, 48);
  testing::WriteBytes(Output() + "/a_640x480.jpg", "kept by its owner");
  if (!immutable->Set(Output() + "/a_640x480.jpg")) {
    GTEST_SKIP() << immutable->error;
  }

  const RunOutcome result = Run();

  EXPECT_EQ(LineOf("a.jpg"), std::string("a.jpg") + testing::kBadFormatSuffix);
  EXPECT_EQ(LineOf("b.jpg"), "b.jpg");
  EXPECT_EQ(result.done, 1);
  EXPECT_EQ(testing::ReadBytes(Output() + "/a_640x480.jpg"), "kept by its owner");
  EXPECT_TRUE(testing::IsCompleteJpeg(Output() + "/b_640x480.jpg", 640, 480));
  EXPECT_EQ(testing::Leftovers(tmp.Path()), std::vector<std::string>());
}

// --- The card holding the source folder is taken out -----------------------------------------

// The run stops at the first picture after the removal with one message and ends with its
// summary, and nothing is written where the card's folder used to be: the folders are not made
// again on the disk below the mount.
TEST_F(ConversionFaults, CardTakenOutMidRun) {
  const std::string card = tmp / "card";
  if (!mount.Tmpfs(card, 2048)) {
    GTEST_SKIP() << mount.error;
  }
  source = card + "/DCIM";
  std::filesystem::create_directory(source);
  for (const char *name : {"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg"}) {
    testing::WriteNoiseJpeg(source + "/" + name, 96, 72);
  }
  const std::vector<std::string> order = CollectPictures(source);
  log->onReport = [&](MemoryLog &l) {
    if (l.Position() == 3) { // after the second picture's progress step
      umount2(card.c_str(), MNT_DETACH);
    }
  };
  options.CreatePdf = true;
  options.CreateZip = true;
  const RunOutcome result = Run();

  // The third picture finds no folder to write into: the run stops there with one message.
  EXPECT_EQ(result.done, 2);
  EXPECT_EQ(result.failed, 1);
  EXPECT_EQ(result.end, RunOutcome::End::Stopped);
  EXPECT_EQ(result.message, "Cannot write to " + Output() +
                                ": No such file or directory: 2 pictures were not converted.");
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(LineOf(order[i]), i < 2    ? order[i]
                                : i == 2 ? order[i] + testing::kBadFormatSuffix
                                         : "");
  }
  EXPECT_FALSE(testing::LineStartingWith(log->Lines(), "PDF error: ").empty());
  EXPECT_TRUE(testing::Missing(result, "Lumora.zip"));
  EXPECT_EQ(log->Lines().back(), Summary(2, 1));
  EXPECT_EQ(testing::FolderNames(card), std::vector<std::string>());
}

// --- A source that changes while the run is going -------------------------------------------

enum class SourceFault { Deleted, EmptiedByAnotherProgram, ReplacedByFolder };

struct SourceFaultCase {
  const char *label;
  SourceFault fault;
};

class SourceChangesMidRun : public ConversionFaults,
                            public ::testing::WithParamInterface<SourceFaultCase> {};

// The next picture's file is hit at every line and progress step the run reports once it has
// listed its pictures, one run per point. Decoding runs ahead on a second thread, so the picture
// may already be in memory and then converts from what was read; either way its line carries the
// error suffix exactly when it got no output, and every other picture converts.
TEST_P(SourceChangesMidRun, ThePictureFailsExactlyWhenItGotNoOutput) {
  const SourceFaultCase c = GetParam();
  int failedRuns = 0;
  int convertedRuns = 0;
  for (int hitAt = 1; hitAt <= 10; ++hitAt) {
    SCOPED_TRACE("fault at report " + std::to_string(hitAt));
    source = tmp / ("Pictures" + std::to_string(hitAt));
    std::filesystem::create_directory(source);
    for (const char *name : {"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg"}) {
      testing::WriteNoiseJpeg(source + "/" + name, 96, 72);
    }
    const std::vector<std::string> order = CollectPictures(source);
    ASSERT_EQ(order.size(), 4u);
    const std::string victim = order[2];
    const std::string victimPath = source + "/" + victim;

    log = std::make_unique<ReasonLog>();
    int reports = 0;
    log->onReport = [&](MemoryLog &l) {
      if (!l.ProgressShown() || ++reports != hitAt) { // from the listed pictures' progress on
        return;
      }
      switch (c.fault) {
      case SourceFault::Deleted:
        std::filesystem::remove(victimPath);
        break;
      case SourceFault::EmptiedByAnotherProgram:
        std::filesystem::resize_file(victimPath, 0);
        break;
      case SourceFault::ReplacedByFolder:
        std::filesystem::remove(victimPath);
        std::filesystem::create_directory(victimPath);
        break;
      }
    };
    const RunOutcome result = Run();

    const std::string output = Output() + "/" + WithoutExtension(victim) + "_640x480.jpg";
    const bool failed = LineOf(victim) == victim + testing::kBadFormatSuffix;
    EXPECT_EQ(failed, !PathExists(output));
    if (!failed) {
      EXPECT_TRUE(testing::IsCompleteJpeg(output, 640, 480));
    }
    (failed ? failedRuns : convertedRuns) += 1;
    for (const std::string &other : order) {
      if (other != victim) {
        EXPECT_EQ(LineOf(other), other);
      }
    }
    EXPECT_EQ(result.done, failed ? 3 : 4);
    EXPECT_EQ(log->Lines().back(), Summary(result.done, result.failed));
    EXPECT_EQ(testing::Leftovers(source), std::vector<std::string>());
  }
  // Hits before the picture's decode began make it fail: at least those runs show the failure.
  EXPECT_GE(failedRuns, 1);
  RecordProperty("failed_runs", failedRuns);
  RecordProperty("converted_runs", convertedRuns);
}

INSTANTIATE_TEST_SUITE_P(Faults, SourceChangesMidRun,
                         ::testing::Values(SourceFaultCase{"Deleted", SourceFault::Deleted},
                                           SourceFaultCase{"EmptiedByAnotherProgram",
                                                           SourceFault::EmptiedByAnotherProgram},
                                           SourceFaultCase{"ReplacedByFolder",
                                                           SourceFault::ReplacedByFolder}),
                         [](const auto &info) { return std::string(info.param.label); });

// --- A folder whose listing breaks off ------------------------------------------------------

// A folder on a small loop-mounted ext4 image, with a block of its entries damaged on the disk
// (its checksum no longer matches), as on a failing card: reading the folder's entries stops
// with an error ("Bad message") part-way. The image is unmounted by the destructor.
class DamagedFolder {
public:
  ~DamagedFolder() {
    if (!mountPoint_.empty()) {
      testing::RunCommand("/usr/bin/env", {"umount", "-l", mountPoint_});
    }
  }
  DamagedFolder() = default;
  DamagedFolder(const DamagedFolder &) = delete;
  DamagedFolder &operator=(const DamagedFolder &) = delete;

  // The damaged folder's path; empty, with `error` set, where the machine cannot make it.
  std::string Make(const std::string &work) {
    const std::string image = work + "/card.img";
    const std::string mountPoint = work + "/card";
    std::filesystem::create_directories(mountPoint);
    if (!Run({"truncate", "-s", "4M", image}) ||
        !Run({"mkfs.ext4", "-q", "-b", "1024", "-O", "metadata_csum,dir_index,^has_journal",
              image}) ||
        !Mount(image, mountPoint)) {
      return {};
    }
    std::filesystem::create_directory(mountPoint + "/Pictures");
    for (int i = 0; i < 300; ++i) { // entries over many blocks, so the folder gets an index
      testing::WriteBytes(
          mountPoint + "/Pictures/a note with a longish name " + std::to_string(i) + ".txt", "x");
    }
    testing::RunCommand("/usr/bin/env", {"umount", mountPoint});
    mountPoint_.clear();
    const testing::CommandResult blocks =
        testing::RunCommand("/usr/bin/env", {"debugfs", "-R", "blocks Pictures", image});
    std::istringstream numbers(blocks.out);
    std::vector<long> list;
    for (long block = 0; numbers >> block;) {
      list.push_back(block);
    }
    if (list.size() < 2) {
      error = "debugfs listed no entry blocks: " + blocks.out + blocks.err;
      return {};
    }
    {
      std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(list.back() * 1024 + 100);
      file.write("\0\0\0\0\0\0\0\0", 8);
    }
    if (!Mount(image, mountPoint)) {
      return {};
    }
    return mountPoint + "/Pictures";
  }
  std::string error;

private:
  bool Run(const std::vector<std::string> &args) {
    const testing::CommandResult run = testing::RunCommand("/usr/bin/env", args);
    if (run.status != 0) {
      error = args[0] + " failed: " + run.err;
    }
    return run.status == 0;
  }
  bool Mount(const std::string &image, const std::string &mountPoint) {
    if (!Run({"mount", "-o", "loop", image, mountPoint})) {
      error += " (needs root and loop devices)";
      return false;
    }
    mountPoint_ = mountPoint;
    return true;
  }
  std::string mountPoint_;
};

TEST_F(ConversionFaults, AFolderListingThatBreaksOffIsAnErrorOfTheRun) {
  DamagedFolder damaged;
  source = damaged.Make(tmp.Path());
  if (source.empty()) {
    GTEST_SKIP() << damaged.error;
  }
  EXPECT_THROW(ListFolder(source), LumoraError);

  const RunOutcome result = Run();

  EXPECT_EQ(result.done, 0);
  EXPECT_EQ(result.otherErrors, 1);
  EXPECT_TRUE(
      testing::Contains(log->Lines(), "Error: Cannot list folder " + source + "/: Bad message"));
  EXPECT_EQ(log->Lines().back(), Summary(0, 1));
}

} // namespace
} // namespace lumora

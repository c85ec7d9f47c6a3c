// The import run: pictures in time order into numbered group folders of a new run folder, each
// failure reported on the picture's own log line, then the clean-up of emptied source folders.
#include "import/import_run.h"

#include "common/checksum_list.h"
#include "common/display_text.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "common/run_outcome.h"
#include "common/write_check.h"
#include "import/imported_files.h"
#include "import/picture_copy.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

namespace lumora {
namespace {

// Suffixes of a picture's log line.
constexpr const char *kNotCopied = " !!! Error. Not copied.";
constexpr const char *kCopyDiffers = " !!! Error. Copy differs, source kept.";
constexpr const char *kNotVerified = " !!! Error. Copy not verified, source kept.";
constexpr const char *kSourceNotDeleted = " !!! Error. Copied, but source not deleted.";
constexpr const char *kTimeNotSet = " !!! Error. Time not set.";
constexpr const char *kAlreadyImported = " - already imported";
constexpr const char *kImportedNotDeleted = " !!! Error. Source not deleted.";
constexpr const char *kStaysWithPicture = " !!! Error. Not copied, stays with its picture.";
constexpr const char *kDiffersFromEarlier =
    " !!! Error. Not copied: its picture was imported earlier and this sidecar differs from the "
    "copy there.";
constexpr const char *kMissingFromEarlier =
    " !!! Error. Not copied: its picture was imported earlier without this sidecar.";

constexpr int kMaxRunFolderNumber = 9999;

// A failure of one picture: the suffix on its log line, and the system's reason for the faces
// that show it (the command line, on standard error).
void Report(ProgressLog &log, const ImportPicture &picture, const char *suffix,
            const std::string &reason) {
  log.AppendToLastLine(suffix);
  log.PictureProblem(picture.Path, reason);
}

// What became of one file copied into its group folder.
struct FileResult {
  bool failed = false;
  bool notCopied = false;   // nothing was written: the destination may take no more files
  std::string copy = {};    // the file of the group folder that holds it, when one does
  bool newCopy = false;     // the copy was made here, not found under the name already
  bool skipped = false;     // imported before (SkipImported)
  std::string earlier = {}; // the earlier copy of a skipped file
};

// Copies or moves one file, under `name` when one is given; reports its failures on the last log
// line. With `digest`, the copy is verified, and a copy that holds the file gives its SHA-256.
FileResult ImportOne(const ImportPicture &picture, const std::string &groupFolder,
                     const std::string &name, bool moving, ProgressLog &log, CopyBuffers &buffers,
                     Sha256Digest *digest, FolderNames &names) {
  if (!CreateFolders(groupFolder)) {
    Report(log, picture, kNotCopied,
           "cannot create the folder " + groupFolder + ": " + LastErrorText());
    return {true, true};
  }
  const std::int64_t modified =
      picture.ModifiedNs ? ToDosPrecisionNs(*picture.ModifiedNs) : FromLocal(picture.Time);
  const CopyOutcome outcome =
      CopyPictureInto(picture.Path, groupFolder, modified, moving || digest != nullptr, buffers,
                      name, digest, &names);
  switch (outcome.status) {
  case CopyOutcome::Status::NotCopied:
    Report(log, picture, kNotCopied, outcome.reason);
    return {true, true};
  case CopyOutcome::Status::Differs:
    Report(log, picture, kCopyDiffers, outcome.reason);
    return {true};
  case CopyOutcome::Status::NotVerified:
    Report(log, picture, kNotVerified, outcome.reason);
    return {true};
  case CopyOutcome::Status::Copied:
  case CopyOutcome::Status::AlreadyThere:
    break;
  }
  FileResult result{false, false, outcome.target, outcome.status == CopyOutcome::Status::Copied};
  if (!outcome.timeSet) {
    Report(log, picture, kTimeNotSet, "the time cannot be set: " + outcome.reason);
    result.failed = true;
  }
  if (moving && !DeleteFile(picture.Path)) {
    Report(log, picture, kSourceNotDeleted, "cannot delete the picture: " + LastErrorText());
    result.failed = true;
  }
  return result;
}

// The files already in the destination, and how many of the run's files were found there.
struct Imported {
  ImportedFiles files;
  int count = 0;
};

// A copy of `path`'s content among the files already imported. For a move, each one is read back
// from the disk as a fresh copy is, since the source is deleted on its word.
std::optional<std::string> FindImported(ImportedFiles &files, const std::string &path, bool moving,
                                        CopyBuffers &buffers) {
  for (const std::string &candidate : files.Candidates(path, buffers)) {
    const Comparison same = moving ? VerifyEarlierCopy(candidate, path, buffers)
                                   : CompareFiles(candidate, path, buffers);
    if (same == Comparison::Same) {
      return candidate;
    }
  }
  return std::nullopt;
}

// A file left out as imported before: " - already imported" on its line and, for a move, its
// source deleted; `failed` when it could not be.
void LeaveOutImported(const ImportPicture &file, Imported &imported, bool moving, ProgressLog &log,
                      bool &failed) {
  ++imported.count;
  log.AppendToLastLine(kAlreadyImported);
  if (moving && !DeleteFile(file.Path)) {
    Report(log, file, kImportedNotDeleted, "cannot delete the picture: " + LastErrorText());
    failed = true;
  }
}

// With the already imported files known: leaves out a file that is among them. Returns the
// earlier copy then, nullopt when the file is to be copied; `failed` when its source could not be
// deleted.
std::optional<std::string> SkipImported(const ImportPicture &file, Imported *imported, bool moving,
                                        ProgressLog &log, CopyBuffers &buffers, bool &failed) {
  std::optional<std::string> earlier;
  if (imported != nullptr) {
    earlier = FindImported(imported->files, file.Path, moving, buffers);
  }
  if (earlier) {
    LeaveOutImported(file, *imported, moving, log, failed);
  }
  return earlier;
}

// The name of a sidecar's copy: its own, unless its picture's copy got a number, which the
// sidecar's name then takes as well, so that the two still pair ("IMG_0001 (2).CR2" and
// "IMG_0001 (2).XMP", or "IMG_0001 (2).CR2.xmp").
std::string SidecarName(const ImportPicture &sidecar, const ImportPicture &picture,
                        const std::string &pictureCopy) {
  const std::string own = FileNamePart(sidecar.Path);
  const std::string copyName = FileNamePart(pictureCopy);
  if (pictureCopy.empty() || copyName == FileNamePart(picture.Path)) {
    return own;
  }
  const std::string stem = WithoutExtension(own);
  const bool wholeName = UpperAscii(stem) == UpperAscii(FileNamePart(picture.Path));
  return (wholeName ? copyName : WithoutExtension(copyName)) + ExtensionOf(own);
}

// After a move: every folder that held a picture directly loses its "Thumbs.db" and is removed
// when nothing else is left in it. Last entry first, so that emptied sub-folders go before the
// folders above them. The folder the user chose stays, empty or not: it is theirs (an inbox, a
// card's root), not one the pictures came in.
void CleanSourceFolders(const ImportList &list, const std::string &chosenFolder) {
  const std::string current = CurrentFolder();
  const std::string chosen = PathComparisonKey(NormalizePath(chosenFolder, current));
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    std::string folder = FolderPart(it->Path);
    while (!folder.empty() && IsPathSeparator(folder.back())) {
      folder.pop_back();
    }
    if (folder.empty() || IsDriveRoot(folder) || !FolderExists(folder)) {
      continue; // the file-system root and a drive's root are never removed
    }
    DeleteFile(folder + kPathSeparator + "Thumbs.db");
    if (PathComparisonKey(NormalizePath(folder, current)) != chosen) {
      RemoveEmptyFolder(folder); // fails, as intended, while anything is left in it
    }
  }
}

// Makes the run folder under the first name that no folder or file has: "<name>", then
// "<name> (2)", "<name> (3)" ... A name counts as taken only when the folder's creation finds
// something there, so two runs started in the same second, even in two processes, never share a
// folder. Returns the folder's path with a separator, or nullopt when no folder can be made there.
std::optional<std::string> MakeRunFolder(const std::string &destination, const std::string &name) {
  if (!CreateFolders(destination)) {
    return std::nullopt;
  }
  for (int n = 1; n <= kMaxRunFolderNumber; ++n) {
    const std::string path = destination + NumberedName(name, n);
    const FolderCreation made = CreateFolder(path);
    if (made == FolderCreation::Created) {
      return AppendSeparator(path);
    }
    if (made == FolderCreation::Failed) {
      break;
    }
  }
  return std::nullopt;
}

std::string FolderWithoutSeparator(std::string folder) {
  while (folder.size() > 1 && IsPathSeparator(folder.back()) && !IsDriveRoot(folder)) {
    folder.pop_back();
  }
  return folder;
}

// The other files of the scan that the run leaves on the source (those in the destination were
// never the source's): the user's files that are not pictures, and the system and trash files.
struct LeftOnSource {
  std::size_t notPictures = 0;
  std::size_t systemAndTrash = 0;
};

LeftOnSource CountLeftOnSource(const ImportOptions &options) {
  std::vector<std::string> others = options.OtherFiles;
  DropDestinationArea(others, options.SourceFolder, options.DestinationFolder);
  LeftOnSource left;
  for (const std::string &path : others) {
    ++(IsSystemOrTrashFile(path, options.SourceFolder) ? left.systemAndTrash : left.notPictures);
  }
  return left;
}

// One error line for each folder of the source that the scan could not list (those in the
// destination were never the source's); the count of them.
int ReportUnreadableFolders(const ImportOptions &options, ProgressLog &log) {
  std::vector<UnreadableFolder> folders = options.UnreadableFolders;
  DropDestinationArea(folders, options.SourceFolder, options.DestinationFolder);
  for (const UnreadableFolder &folder : folders) {
    log.AddLine("Error: Cannot list folder " + DisplayText(folder.Path) + ": " +
                DisplayText(folder.Reason));
    log.PictureProblem(folder.Path, "cannot list the folder: " + folder.Reason);
  }
  return static_cast<int>(folders.size());
}

} // namespace

std::string RunFolderName(const LocalDateTime &start) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d-%02d-%02d", start.year, start.month,
                start.day, start.hour, start.minute, start.second);
  return text;
}

std::optional<std::string> PrepareImport(const std::string &source, const std::string &destination,
                                         RunLock &lock) {
  const std::optional<std::string> realSource = RealPath(source);
  const std::optional<std::string> realDestination = RealPath(destination);
  if (realSource && realDestination) {
    const std::string from = PathComparisonKey(*realSource);
    const std::string to = PathComparisonKey(*realDestination);
    if (LiesWithin(to, from)) {
      return "Cannot import into \"" + DisplayText(FolderWithoutSeparator(destination)) +
             "\": it is " +
             (to == from
                  ? "the source folder itself"
                  : "\"" + DisplayText(*realDestination) + "\", inside the source folder \"" +
                        DisplayText(*realSource) + "\"") +
             ". Choose a destination outside the source.";
    }
  }
  if (lock.Add(source, LockUse::Exclusive) == LockResult::InUse) {
    return InUseText(source);
  }
  if (lock.Add(destination, LockUse::Shared) == LockResult::InUse) {
    return InUseText(destination);
  }
  return std::nullopt;
}

namespace {

// One import run over its list (see RunImport).
class ImportRun {
public:
  ImportRun(const ImportOptions &options, ImportList list, ProgressLog &log,
            const LocalDateTime &start)
      : options_(options), list_(std::move(list)), log_(log),
        destination_(AppendSeparator(options.DestinationFolder)), runName_(RunFolderName(start)),
        moving_(options.Operation == ImportOperation::Move) {
    outcome_.folder = options.SourceFolder;
    outcome_.total = static_cast<int>(list_.size());
  }

  RunOutcome Run() {
    // An empty run makes no folder at all.
    if (!list_.empty()) {
      runFolder_ = MakeRunFolder(destination_, runName_);
      if (!runFolder_) {
        return NotStarted("Cannot create the run folder \"" + DisplayText(destination_ + runName_) +
                          "\": " + LastErrorText());
      }
    }
    WriteHeader();
    outcome_.otherErrors = ReportUnreadableFolders(options_, log_);
    log_.SetProgress(1, static_cast<int>(list_.size()), 0);
    if (options_.SkipImported && !list_.empty()) {
      imported_.emplace(Imported{ImportedFiles(destination_, options_.SourceFolder)});
    }
    for (std::size_t i = 0; i < list_.size(); ++i) {
      if (log_.CancelRequested()) {
        break;
      }
      log_.AddLine(DisplayText(list_[i].Path));
      log_.StepProgress();
      ++outcome_.handled;
      if (!ImportEntry(list_[i])) {
        StopForDestination(list_.size() - i);
        break;
      }
    }
    Close();
    return outcome_;
  }

private:
  void WriteHeader() {
    log_.AddLine(moving_ ? "MOVE pictures ---" : "COPY pictures ---");
    log_.AddLine("From: " + DisplayText(options_.SourceFolder));
    log_.AddLine("To: " +
                 DisplayText(runFolder_.value_or(AppendSeparator(destination_ + runName_))));
    if (options_.WriteChecksums) {
      log_.AddLine(kChecksumListHeader);
    }
    log_.AddLine("---");
  }

  RunOutcome NotStarted(std::string message) {
    outcome_.end = RunOutcome::End::NotStarted;
    outcome_.message = std::move(message);
    log_.AddLine("Error: " + outcome_.message);
    return outcome_;
  }

  // The entry's picture, then its sidecars. False when the picture was not copied because the
  // destination takes no more files: the run stops there.
  bool ImportEntry(const ImportPicture &picture) {
    // The group is decided when the entry's first file is copied: a picture imported before
    // takes no part in the grouping, so that the groups of the run are numbered without gaps.
    groupFolder_.reset();
    const FileResult copied = ImportFile(picture, picture, {});
    if (copied.notCopied && DestinationRefuses(picture)) {
      return false;
    }
    const bool pictureStays = !copied.skipped && copied.copy.empty();
    for (const ImportPicture &sidecar : picture.Sidecars) {
      log_.AddLine(DisplayText(sidecar.Path));
      if (pictureStays) {
        // Moved without its picture it would be parted from it; copied it would be an orphan.
        Report(log_, sidecar, kStaysWithPicture,
               "its picture " + FileNamePart(picture.Path) + " was not imported");
        ++outcome_.failed;
      } else if (copied.skipped) {
        SidecarOfImported(sidecar, picture, copied.earlier);
      } else {
        ImportFile(sidecar, picture, SidecarName(sidecar, picture, copied.copy));
      }
    }
    return true;
  }

  // A sidecar whose picture was imported before goes with it: left out like the picture when the
  // sidecar beside the earlier copy is the same, else kept on the card with the reason, since a
  // copy in this run's folder would be parted from its picture.
  void SidecarOfImported(const ImportPicture &sidecar, const ImportPicture &picture,
                         const std::string &earlierPicture) {
    const std::string beside =
        FolderPart(earlierPicture) + SidecarName(sidecar, picture, earlierPicture);
    const Comparison same = moving_ ? VerifyEarlierCopy(beside, sidecar.Path, buffers_)
                                    : CompareFiles(beside, sidecar.Path, buffers_);
    if (same == Comparison::Same) {
      bool failed = false;
      LeaveOutImported(sidecar, *imported_, moving_, log_, failed);
      ++(failed ? outcome_.failed : outcome_.done);
      return;
    }
    const bool there = PathExists(beside);
    Report(
        log_, sidecar, there ? kDiffersFromEarlier : kMissingFromEarlier,
        there ? "its picture was imported earlier and this sidecar differs from the copy " + beside
              : "its picture was imported earlier as " + earlierPicture + ", without this sidecar");
    ++outcome_.failed;
  }

  const std::string &GroupFolderFor(const ImportPicture &picture) {
    if (!groupFolder_) {
      const std::int64_t seconds = MomentOf(picture);
      if (options_.IntervalMinutes <= 0) {
        group_ = 1;
      } else if (!previousSeconds_ ||
                 std::llabs(seconds - *previousSeconds_) / 60 >= options_.IntervalMinutes) {
        ++group_;
      }
      previousSeconds_ = seconds;
      groupFolder_ = *runFolder_ + std::to_string(group_) + kPathSeparator;
    }
    return *groupFolder_;
  }

  // Each file is left out when imported before, else copied; a copy made here counts as
  // imported for the files after it.
  FileResult ImportFile(const ImportPicture &file, const ImportPicture &picture,
                        const std::string &name) {
    bool failed = false;
    FileResult result;
    if (std::optional<std::string> earlier = SkipImported(file, imported_ ? &*imported_ : nullptr,
                                                          moving_, log_, buffers_, failed)) {
      result.skipped = true;
      result.earlier = std::move(*earlier);
    } else {
      Sha256Digest digest;
      const std::string &folder = GroupFolderFor(picture);
      result = ImportOne(file, folder, name, moving_, log_, buffers_,
                         options_.WriteChecksums ? &digest : nullptr, groupNames_[folder]);
      failed = result.failed;
      if (imported_ && result.newCopy) {
        imported_->files.Add(result.copy, FileSize(result.copy).value_or(0));
      }
      // Two files of equal content and name share one copy, which is listed once.
      const std::string listed = std::to_string(group_) + "/" + FileNamePart(result.copy);
      if (!result.copy.empty() && options_.WriteChecksums && listedNames_.insert(listed).second) {
        checksums_.push_back({listed, digest});
      }
    }
    if (failed) {
      ++outcome_.failed;
    } else {
      ++outcome_.done;
    }
    return result;
  }

  // After a picture that was not copied: whether the destination takes no file of its size at
  // all (a full disk, a stick made read-only or pulled out).
  bool DestinationRefuses(const ImportPicture &picture) {
    refusal_ = FolderRefusesFile(*runFolder_, FileSize(picture.Path).value_or(0));
    return refusal_.has_value();
  }

  // Ends the run at the picture the destination refused: one message for it and the rest.
  void StopForDestination(std::size_t left) {
    const std::string folder = DisplayText(WithoutTrailingSeparator(destination_));
    const std::string notCopied = CountOf(static_cast<int>(left), "picture") +
                                  (left == 1 ? " was" : " were") +
                                  " not copied and stay on the card.";
    outcome_.end = RunOutcome::End::Stopped;
    outcome_.message = refusal_->diskFull ? "The disk of " + folder + " is full: " + notCopied
                                          : "Cannot write to " + folder + ": " + refusal_->reason +
                                                ": " + notCopied;
    log_.AddLine("Error: " + outcome_.message);
  }

  void Close() {
    // The list of the run folder's copies; an error line when it cannot be written.
    if (runFolder_ && !checksums_.empty() && WriteChecksumListStep(*runFolder_, checksums_, log_)) {
      outcome_.missingOutputs.push_back(*runFolder_ + kChecksumListName);
    }
    if (runFolder_) {
      // Group folders whose every copy failed are left empty; the run folder is empty when no
      // copy was made: a cancel before the first, a card whose every picture was imported
      // before, or a destination that took nothing. The "To:" line named it: the log says that
      // it is not there.
      for (int group = group_; group >= 1; --group) {
        RemoveEmptyFolder(*runFolder_ + std::to_string(group));
      }
      if (RemoveEmptyFolder(*runFolder_)) {
        log_.AddLine("Nothing was copied.");
      }
    }
    if (moving_) {
      CleanSourceFolders(list_, options_.SourceFolder);
    }
    if (options_.SkipImported) {
      log_.AddLine("Already imported: " + std::to_string(imported_ ? imported_->count : 0));
    }
    // Before the card is formatted, the user must know that not everything on it was imported.
    const LeftOnSource left = CountLeftOnSource(options_);
    if (left.notPictures > 0) {
      log_.AddLine("Left on the source (not pictures): " + std::to_string(left.notPictures));
    }
    if (left.systemAndTrash > 0) {
      log_.AddLine("Left out (system and trash files): " + std::to_string(left.systemAndTrash));
    }
    const int errors = outcome_.Errors();
    WriteClosingLines(log_, errors == 0 ? std::string("Finished.")
                                        : "Finished: " + CountOf(errors, "error") + ".");
    if (log_.CancelRequested()) {
      outcome_.end = RunOutcome::End::Cancelled;
    } else if (outcome_.end == RunOutcome::End::Finished && list_.empty() && errors == 0) {
      outcome_.end = RunOutcome::End::NothingToDo;
    }
  }

  const ImportOptions &options_;
  const ImportList list_;
  ProgressLog &log_;
  const std::string destination_;
  const std::string runName_;
  const bool moving_;
  RunOutcome outcome_;
  std::optional<std::string> runFolder_;
  CopyBuffers buffers_;
  std::vector<ChecksumEntry> checksums_; // of the copies in the run folder, in their order
  std::set<std::string> listedNames_;
  std::map<std::string, FolderNames> groupNames_; // by group folder
  std::optional<Imported> imported_;
  int group_ = 0;
  std::optional<std::int64_t> previousSeconds_;
  std::optional<std::string> groupFolder_;
  std::optional<WriteRefusal> refusal_;
};

} // namespace

RunOutcome RunImport(const ImportOptions &options, const ImportList &scanned, ProgressLog &log,
                     const LocalDateTime &start, RunLock lock) {
  if (!lock.Holds()) {
    if (const std::optional<std::string> refusal =
            PrepareImport(options.SourceFolder, options.DestinationFolder, lock)) {
      RunOutcome outcome;
      outcome.end = RunOutcome::End::NotStarted;
      outcome.folder = options.SourceFolder;
      outcome.message = *refusal;
      return outcome;
    }
  }
  // The wizard scans before the destination is chosen: pictures of earlier runs into a
  // destination inside the source are dropped here, or they would be imported again.
  ImportList list = scanned;
  DropDestinationArea(list, options.SourceFolder, options.DestinationFolder);
  return ImportRun(options, std::move(list), log, start).Run();
}

} // namespace lumora

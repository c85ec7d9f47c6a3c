// The import run: pictures in time order into numbered group folders of a new run folder, each
// failure reported on the picture's own log line, then the clean-up of emptied source folders.
#include "import/import_run.h"

#include "codecs/exif_in_file.h"
#include "common/checksum_list.h"
#include "common/display_text.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "common/photo_log.h"
#include "common/run_lock.h"
#include "common/write_check.h"
#include "import/camera_files.h"
#include "import/import_photo_log.h"
#include "import/imported_files.h"
#include "import/picture_copy.h"
#include "import/run_folders.h"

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

using Kind = FileProblem::Kind;
using Result = ImportFileRecord::Result;

// The suffix on the log line of a file with `problem`.
const char *SuffixOf(const FileProblem &problem, Result result) {
  switch (problem.kind) {
  case Kind::VerifyMismatch:
    return kCopyDiffers;
  case Kind::NotReadBack:
  case Kind::CopyIsSource:
  case Kind::NotFlushed:
    return kNotVerified;
  case Kind::TimeNotSet:
    return kTimeNotSet;
  case Kind::SourceNotDeleted:
    return result == Result::AlreadyImported ? kImportedNotDeleted : kSourceNotDeleted;
  case Kind::StaysWithPicture:
    return kStaysWithPicture;
  case Kind::DiffersFromEarlier:
    return kDiffersFromEarlier;
  case Kind::MissingFromEarlier:
    return kMissingFromEarlier;
  default:
    return kNotCopied;
  }
}

// A problem whose text names `subject` and no reason of the system's.
FileProblem Named(Kind kind, std::string subject) {
  return {kind, {}, false, std::move(subject)};
}

// The path of a scanned file below the chosen folder.
std::string PathBelow(const std::string &path, const std::string &folder) {
  const std::string prefix = AppendSeparator(folder);
  return path.starts_with(prefix) ? path.substr(prefix.size()) : path;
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

// The other files of the scan that the run leaves on the source: the user's files that are not
// pictures, and the system and trash files.
struct LeftOnSource {
  std::size_t notPictures = 0;
  std::size_t systemAndTrash = 0;
};

LeftOnSource CountLeftOnSource(const std::vector<std::string> &others, const std::string &source) {
  LeftOnSource left;
  for (const std::string &path : others) {
    ++(IsSystemOrTrashFile(path, source) ? left.systemAndTrash : left.notPictures);
  }
  return left;
}

// One error line for each folder of the source that the scan could not list; the count of them.
int ReportUnreadableFolders(const std::vector<UnreadableFolder> &folders, ProgressLog &log) {
  for (const UnreadableFolder &folder : folders) {
    log.AddLine("Error: Cannot list folder " + DisplayText(folder.Path) + ": " +
                DisplayText(folder.Reason));
    log.PictureProblem(folder.Path, "cannot list the folder: " + folder.Reason);
  }
  return static_cast<int>(folders.size());
}

// Why the scan left a file on the source, for the photo log.
std::string WhyLeft(const std::string &path, const std::string &source) {
  if (IsSystemOrTrashFile(path, source)) {
    return "system or trash file";
  }
  if (IsRawHeicOrVideoFile(FileNamePart(path)) || IsSidecarFile(FileNamePart(path))) {
    return "RAW, HEIC, video or sidecar file (not chosen, or without its picture)";
  }
  return "not a picture";
}

// What became of one file: its record, and whether nothing was written for it, in which case the
// destination may take no more files.
struct FileResult {
  ImportFileRecord record;
  bool notCopied = false;
};

// One import run over what the scan found (see RunImport).
class ImportRun {
public:
  ImportRun(const ImportOptions &options, const DestinationArea &area, ImportScan scan,
            ProgressLog &log, const LocalDateTime &start)
      : options_(options), area_(area), scan_(std::move(scan)), list_(scan_.Pictures), log_(log),
        destination_(AppendSeparator(options.DestinationFolder)), runName_(RunFolderName(start)),
        moving_(options.Operation == ImportOperation::Move) {
    outcome_.folder = options.SourceFolder;
    outcome_.total = static_cast<int>(list_.size());
    if (options.WritePhotoLog) {
      photoLog_.emplace(destination_);
    }
    // Listed or logged copies are verified, and their digests are those the verification read.
    buffers_.keepDigests = options.WriteChecksums || options.WritePhotoLog;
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
    outcome_.otherErrors = ReportUnreadableFolders(scan_.UnreadableFolders, log_);
    log_.SetProgress(1, static_cast<int>(list_.size()), 0);
    if (options_.SkipImported && !list_.empty()) {
      imported_.emplace(destination_, area_);
    }
    std::size_t next = 0; // the first entry whose turn did not come
    while (next < list_.size() && !log_.CancelRequested()) {
      const std::size_t i = next++;
      log_.AddLine(DisplayText(list_[i].Path));
      log_.StepProgress();
      ++outcome_.handled;
      if (!ImportEntry(list_[i])) {
        StopForDestination(list_.size() - i);
        LeaveSidecarsUnreached(list_[i]);
        break;
      }
    }
    for (; photoLog_ && next < list_.size(); ++next) {
      LeaveUnreached(list_[next]);
      LeaveSidecarsUnreached(list_[next]);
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
    if (options_.WritePhotoLog) {
      log_.AddLine(kPhotoLogHeader);
    }
    log_.AddLine("---");
  }

  // For the photo log: a file the run did not reach, cancelled or stopped before it.
  void LeaveUnreached(const ImportPicture &file) {
    if (photoLog_) {
      photoLog_->AddLeft(PathBelow(file.Path, options_.SourceFolder), FileSize(file.Path),
                         outcome_.end == RunOutcome::End::Stopped
                             ? "the run stopped: " + outcome_.message
                             : std::string("the run was cancelled"));
    }
  }
  void LeaveSidecarsUnreached(const ImportPicture &picture) {
    for (const ImportPicture &sidecar : picture.Sidecars) {
      LeaveUnreached(sidecar);
    }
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
    const FileResult done = ImportFile(picture, picture, {});
    if (done.notCopied && DestinationRefuses(picture)) {
      return false;
    }
    const ImportFileRecord &record = done.record;
    for (const ImportPicture &sidecar : picture.Sidecars) {
      log_.AddLine(DisplayText(sidecar.Path));
      if (record.result == Result::Failed) {
        // Moved without its picture it would be parted from it; copied it would be an orphan.
        LeaveOnSource(sidecar, Named(Kind::StaysWithPicture, FileNamePart(picture.Path)));
      } else if (record.result == Result::AlreadyImported) {
        SidecarOfImported(sidecar, picture, record.destination);
      } else {
        ImportFile(sidecar, picture, SidecarName(sidecar, picture, record.destination));
      }
    }
    return true;
  }

  // A file's record as its turn begins: its path below the source and, for whoever takes the
  // records, its size before a move takes it away.
  ImportFileRecord RecordOf(const ImportPicture &file) const {
    ImportFileRecord record;
    record.source = PathBelow(file.Path, options_.SourceFolder);
    if (options_.OnFile || photoLog_) {
      record.size = FileSize(file.Path).value_or(0);
    }
    return record;
  }

  // Completes the file's log line from its record, counts it, and hands the record on.
  void Finish(const ImportPicture &file, const ImportFileRecord &record) {
    if (record.result == Result::AlreadyImported) {
      log_.AppendToLastLine(kAlreadyImported);
    }
    // Each problem as a suffix on the line, and with the system's reason for the faces that show
    // it (the command line, on standard error).
    for (const FileProblem &problem : record.problems) {
      log_.AppendToLastLine(SuffixOf(problem, record.result));
      log_.PictureProblem(file.Path, ProblemText(problem));
    }
    ++(record.problems.empty() ? outcome_.done : outcome_.failed);
    if (record.result == Result::Copied || record.result == Result::Moved) {
      ++copiesMade_;
    }
    if (photoLog_) {
      AddToPhotoLog(file, record);
    }
    if (options_.OnFile) {
      options_.OnFile(record);
    }
  }

  // The file's row, with the facts the scan read, or else those read from the copy that holds it
  // (or the source).
  void AddToPhotoLog(const ImportPicture &file, const ImportFileRecord &record) {
    if (file.Facts) {
      photoLog_->AddFile(record, file.ModifiedNs, *file.Facts);
      return;
    }
    const std::string &holder = record.destination.empty() ? file.Path : record.destination;
    photoLog_->AddFile(record, file.ModifiedNs, ReadExifFacts(holder));
  }

  void LeaveOnSource(const ImportPicture &sidecar, FileProblem why) {
    ImportFileRecord record = RecordOf(sidecar);
    record.result = Result::LeftOnSource;
    record.problems.push_back(std::move(why));
    Finish(sidecar, record);
  }

  // A sidecar whose picture was imported before goes with it: left out like the picture when the
  // sidecar beside the earlier copy is the same, else kept on the card with the reason, since a
  // copy in this run's folder would be parted from its picture.
  void SidecarOfImported(const ImportPicture &sidecar, const ImportPicture &picture,
                         const std::string &earlierPicture) {
    const std::string beside =
        FolderPart(earlierPicture) + SidecarName(sidecar, picture, earlierPicture);
    const Compared same = CompareWithEarlier(beside, sidecar.Path);
    if (same.result != Comparison::Same) {
      LeaveOnSource(sidecar, PathExists(beside) ? Named(Kind::DiffersFromEarlier, beside)
                                                : Named(Kind::MissingFromEarlier, earlierPicture));
      return;
    }
    ImportFileRecord record = RecordOf(sidecar);
    LeaveOutImported(sidecar, {beside, same.digestOfA}, record);
    Finish(sidecar, record);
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

  // One file, an entry's picture or one of its sidecars (under `name` when one is given): left
  // out when imported before, else copied or moved.
  FileResult ImportFile(const ImportPicture &file, const ImportPicture &picture,
                        const std::string &name) {
    FileResult done{RecordOf(file)};
    if (std::optional<EarlierCopy> earlier = FindImported(file.Path)) {
      LeaveOutImported(file, *earlier, done.record);
    } else {
      CopyFile(file, GroupFolderFor(picture), name, done);
    }
    Finish(file, done.record);
    return done;
  }

  // A file imported before: the copy that holds it, and its SHA-256 as the comparison read it when
  // the run keeps digests.
  struct EarlierCopy {
    std::string path;
    std::optional<Sha256Digest> digest;
  };

  // Whether an earlier copy holds `source`'s bytes. For a move, the copy is read back from the
  // disk as a fresh copy is, since the source is deleted on its word.
  Compared CompareWithEarlier(const std::string &copy, const std::string &source) {
    return moving_ ? VerifyEarlierCopy(copy, source, buffers_)
                   : CompareFiles(copy, source, buffers_);
  }

  // With SkipImported: a copy of `path`'s content among the files already imported.
  std::optional<EarlierCopy> FindImported(const std::string &path) {
    if (!imported_) {
      return std::nullopt;
    }
    for (const std::string &candidate : imported_->Candidates(path, buffers_)) {
      const Compared same = CompareWithEarlier(candidate, path);
      if (same.result == Comparison::Same) {
        return EarlierCopy{candidate, same.digestOfA};
      }
    }
    return std::nullopt;
  }

  // A file left out as imported before, `earlier` holding it; a move deletes its source.
  void LeaveOutImported(const ImportPicture &file, const EarlierCopy &earlier,
                        ImportFileRecord &record) {
    ++importedCount_;
    record.result = Result::AlreadyImported;
    record.destination = earlier.path;
    record.digest = earlier.digest;
    if (moving_ && !DeleteFile(file.Path)) {
      record.problems.push_back(SystemProblem(Kind::SourceNotDeleted));
    }
  }

  // Copies or moves one file into its group folder. With checksums, the copy is verified, and a
  // copy that holds the file is listed with the SHA-256 its verification read.
  void CopyFile(const ImportPicture &file, const std::string &groupFolder, const std::string &name,
                FileResult &done) {
    ImportFileRecord &record = done.record;
    if (!CreateFolders(groupFolder)) {
      record.problems.push_back(SystemProblem(Kind::FolderNotMade, groupFolder));
      done.notCopied = true;
      return;
    }
    const std::int64_t modified =
        file.ModifiedNs ? ToDosPrecisionNs(*file.ModifiedNs) : FromLocal(file.Time);
    CopyOutcome copy =
        CopyPictureInto(file.Path, groupFolder, modified, moving_ || buffers_.keepDigests, buffers_,
                        name, &groupNames_[groupFolder]);
    if (copy.problem) {
      record.problems.push_back(std::move(*copy.problem)); // a failure, or a time not set
    }
    if (!copy.Holds()) {
      done.notCopied = copy.status == CopyOutcome::Status::NotCopied;
      return;
    }
    record.result = Result::Copied;
    record.destination = copy.target;
    if (moving_) {
      if (DeleteFile(file.Path)) {
        record.result = Result::Moved;
      } else {
        record.problems.push_back(SystemProblem(Kind::SourceNotDeleted));
      }
    }
    // A copy made here counts as imported for the files after it.
    if (imported_ && copy.status == CopyOutcome::Status::Copied) {
      imported_->Add(copy.target, FileSize(copy.target).value_or(0));
    }
    record.digest = copy.digest;
    if (options_.WriteChecksums) {
      ListChecksum(copy.target, copy.digest.value());
    }
  }

  // Two files of equal content and name share one copy, which is listed once.
  void ListChecksum(const std::string &copy, const Sha256Digest &digest) {
    const std::string listed = std::to_string(group_) + "/" + FileNamePart(copy);
    if (listedNames_.insert(listed).second) {
      checksums_.push_back({listed, digest});
    }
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

  // The list of the run folder's copies (an error line when it cannot be written), and the
  // folders of the run that hold nothing.
  void CloseRunFolder() {
    if (!runFolder_) {
      return;
    }
    WritePhotoLog();
    if (!checksums_.empty() && WriteChecksumListStep(*runFolder_, checksums_, log_)) {
      outcome_.missingOutputs.push_back(*runFolder_ + kChecksumListName);
    }
    // Group folders whose every copy failed are left empty; the run folder is empty when no copy
    // was made: a cancel before the first, a card whose every picture was imported before, or a
    // destination that took nothing. The "To:" line named it: the log says that it is not there.
    for (int group = group_; group >= 1; --group) {
      RemoveEmptyFolder(*runFolder_ + std::to_string(group));
    }
    if (RemoveEmptyFolder(*runFolder_) || (photoLog_ && copiesMade_ == 0)) {
      log_.AddLine("Nothing was copied.");
    }
  }

  // The photo log of the run folder, with what the run left on the card; listed with the copies
  // when they are.
  void WritePhotoLog() {
    if (!photoLog_) {
      return;
    }
    for (const std::string &path : scan_.OtherFiles) {
      photoLog_->AddLeft(PathBelow(path, options_.SourceFolder), FileSize(path),
                         WhyLeft(path, options_.SourceFolder));
    }
    for (const UnreadableFolder &folder : scan_.UnreadableFolders) {
      photoLog_->AddLeft(PathBelow(folder.Path, options_.SourceFolder), std::nullopt,
                         "cannot list the folder: " + folder.Reason);
    }
    const PhotoLogStep step =
        WritePhotoLogStep(*runFolder_, photoLog_->Table(), log_, options_.WriteChecksums);
    if (!step.written) {
      outcome_.missingOutputs.push_back(*runFolder_ + kPhotoLogName);
    } else if (step.written->digest) {
      checksums_.push_back({kPhotoLogName, *step.written->digest});
    }
  }

  void Close() {
    CloseRunFolder();
    if (moving_) {
      CleanSourceFolders(list_, options_.SourceFolder);
    }
    if (options_.SkipImported) {
      log_.AddLine("Already imported: " + std::to_string(importedCount_));
    }
    // Before the card is formatted, the user must know that not everything on it was imported.
    const LeftOnSource left = CountLeftOnSource(scan_.OtherFiles, options_.SourceFolder);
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
  const DestinationArea &area_;
  const ImportScan scan_; // without what lies in the destination area
  const ImportList &list_;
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
  std::optional<ImportedFiles> imported_;         // with SkipImported: the destination's files
  int importedCount_ = 0;                         // files of the run found there
  int group_ = 0;
  std::optional<std::int64_t> previousSeconds_;
  std::optional<std::string> groupFolder_;
  std::optional<WriteRefusal> refusal_;
  std::optional<ImportPhotoLog> photoLog_; // with WritePhotoLog
  int copiesMade_ = 0;
};

RunOutcome Refused(const ImportOptions &options, std::string message) {
  RunOutcome outcome;
  outcome.end = RunOutcome::End::NotStarted;
  outcome.folder = options.SourceFolder;
  outcome.message = std::move(message);
  return outcome;
}

} // namespace

std::optional<std::string> CheckImportStart(const std::string &source,
                                            const std::string &destination) {
  RunLock lock;
  return PrepareImport(source, destination, lock);
}

RunOutcome ScanAndImport(const ImportOptions &options, const ImportScanStep &scan, ProgressLog &log,
                         const LocalDateTime &start) {
  // Released when the run returns.
  RunLock lock;
  if (std::optional<std::string> refusal =
          PrepareImport(options.SourceFolder, options.DestinationFolder, lock)) {
    return Refused(options, std::move(*refusal));
  }
  // Built once: the scan, the index of files imported before and the counts all use it.
  const DestinationArea area(options.SourceFolder, options.DestinationFolder);
  ImportScan found = scan(area);
  // The wizard scans before the destination is chosen: pictures of earlier runs into a
  // destination inside the source are dropped here, or they would be imported again; and the
  // files and folders there were never the source's.
  found.LeaveOut(area);
  return ImportRun(options, area, std::move(found), log, start).Run();
}

RunOutcome RunImport(const ImportOptions &options, const ImportScan &scan, ProgressLog &log,
                     const LocalDateTime &start) {
  return ScanAndImport(
      options, [&scan](const DestinationArea &) { return scan; }, log, start);
}

} // namespace lumora

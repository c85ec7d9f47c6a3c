// The import run: pictures in time order into numbered group folders of a new run folder, each
// failure reported on the picture's own log line, then the clean-up of emptied source folders.
#include "import/import_run.h"

#include "common/checksum_list.h"
#include "common/display_text.h"
#include "common/file_system.h"
#include "common/paths.h"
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
  std::string copy = {}; // the file of the group folder that holds it, when one does
  bool newCopy = false;  // the copy was made here, not found under the name already
  bool skipped = false;  // imported before (SkipImported)
};

// Copies or moves one file, under `name` when one is given; reports its failures on the last log
// line. With `digest`, the copy is verified, and a copy that holds the file gives its SHA-256.
FileResult ImportOne(const ImportPicture &picture, const std::string &groupFolder,
                     const std::string &name, bool moving, ProgressLog &log, CopyBuffers &buffers,
                     Sha256Digest *digest, FolderNames &names) {
  if (!CreateFolders(groupFolder)) {
    Report(log, picture, kNotCopied,
           "cannot create the folder " + groupFolder + ": " + LastErrorText());
    return {true};
  }
  const std::int64_t modified =
      picture.ModifiedNs ? ToDosPrecisionNs(*picture.ModifiedNs) : FromLocal(picture.Time);
  const CopyOutcome outcome =
      CopyPictureInto(picture.Path, groupFolder, modified, moving || digest != nullptr, buffers,
                      name, digest, &names);
  switch (outcome.status) {
  case CopyOutcome::Status::NotCopied:
    Report(log, picture, kNotCopied, outcome.reason);
    return {true};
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
  FileResult result{false, outcome.target, outcome.status == CopyOutcome::Status::Copied};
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

// With the already imported files known: leaves out a file that is among them (" - already
// imported" on its line) and, for a move, deletes its source. False when the file is to be
// copied; `failed` when its source could not be deleted.
bool SkipImported(const ImportPicture &file, Imported *imported, bool moving, ProgressLog &log,
                  CopyBuffers &buffers, bool &failed) {
  if (imported == nullptr || !FindImported(imported->files, file.Path, moving, buffers)) {
    return false;
  }
  ++imported->count;
  log.AppendToLastLine(kAlreadyImported);
  if (moving && !DeleteFile(file.Path)) {
    Report(log, file, kImportedNotDeleted, "cannot delete the picture: " + LastErrorText());
    failed = true;
  }
  return true;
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

// Writes the run folder's checksum list of its copies. False, with an error line, when it cannot
// be written.
bool WriteImportChecksums(const std::string &runFolder, const std::vector<ChecksumEntry> &entries,
                          ProgressLog &log) {
  if (const std::optional<std::string> reason = WriteChecksumListStep(runFolder, entries, log)) {
    log.PictureProblem(runFolder + kChecksumListName,
                       "the checksum list was not written: " + *reason);
    return false;
  }
  return true;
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

int RunImport(const ImportOptions &options, const ImportList &scanned, ProgressLog &log,
              const LocalDateTime &start) {
  // The wizard scans before the destination is chosen: pictures of earlier runs into a
  // destination inside the source are dropped here, or they would be imported again.
  ImportList list = scanned;
  DropDestinationArea(list, options.SourceFolder, options.DestinationFolder);

  const std::string destination = AppendSeparator(options.DestinationFolder);
  // An empty run makes no folder at all. When the run folder cannot be made, the plain name
  // stands in the log and every picture fails at its group folder.
  const std::optional<std::string> madeFolder =
      list.empty() ? std::nullopt : MakeRunFolder(destination, RunFolderName(start));
  const std::string runFolder =
      madeFolder.value_or(AppendSeparator(destination + RunFolderName(start)));
  const bool moving = options.Operation == ImportOperation::Move;

  log.AddLine(moving ? "MOVE pictures ---" : "COPY pictures ---");
  log.AddLine("From: " + DisplayText(options.SourceFolder));
  log.AddLine("To: " + DisplayText(runFolder));
  if (options.WriteChecksums) {
    log.AddLine(kChecksumListHeader);
  }
  log.AddLine("---");
  int errors = ReportUnreadableFolders(options, log);
  log.SetProgress(1, static_cast<int>(list.size()), 0);

  CopyBuffers buffers;
  std::vector<ChecksumEntry> checksums; // of the copies in the run folder, in their order
  std::set<std::string> listedNames;
  std::map<std::string, FolderNames> groupNames; // by group folder
  std::optional<Imported> imported;
  if (options.SkipImported && !list.empty()) {
    imported.emplace(Imported{ImportedFiles(destination, options.SourceFolder)});
  }
  int group = 0;
  std::optional<std::int64_t> previousSeconds;
  for (const ImportPicture &picture : list) {
    if (log.CancelRequested()) {
      break;
    }
    log.AddLine(DisplayText(picture.Path));
    log.StepProgress();
    log.PumpEvents();

    // The group is decided when the entry's first file is copied: a picture imported before
    // takes no part in the grouping, so that the groups of the run are numbered without gaps.
    std::optional<std::string> groupFolder;
    const auto folderForCopy = [&]() -> const std::string & {
      if (!groupFolder) {
        const std::int64_t seconds = MomentOf(picture);
        if (options.IntervalMinutes <= 0) {
          group = 1;
        } else if (!previousSeconds ||
                   std::llabs(seconds - *previousSeconds) / 60 >= options.IntervalMinutes) {
          ++group;
        }
        previousSeconds = seconds;
        groupFolder = runFolder + std::to_string(group) + kPathSeparator;
      }
      return *groupFolder;
    };
    // Each file is left out when imported before, else copied; a copy made here counts as
    // imported for the files after it.
    const auto importFile = [&](const ImportPicture &file, const std::string &name) {
      bool failed = false;
      FileResult result;
      result.skipped =
          SkipImported(file, imported ? &*imported : nullptr, moving, log, buffers, failed);
      if (!result.skipped) {
        Sha256Digest digest;
        const std::string &folder = folderForCopy();
        result = ImportOne(file, folder, name, moving, log, buffers,
                           options.WriteChecksums ? &digest : nullptr, groupNames[folder]);
        failed = result.failed;
        if (imported && result.newCopy) {
          imported->files.Add(result.copy, FileSize(result.copy).value_or(0));
        }
        // Two files of equal content and name share one copy, which is listed once.
        const std::string listed = std::to_string(group) + "/" + FileNamePart(result.copy);
        if (!result.copy.empty() && options.WriteChecksums && listedNames.insert(listed).second) {
          checksums.push_back({listed, digest});
        }
      }
      if (failed) {
        ++errors;
      }
      return result;
    };

    const FileResult copied = importFile(picture, {});
    const bool pictureStays = !copied.skipped && copied.copy.empty();
    for (const ImportPicture &sidecar : picture.Sidecars) {
      log.AddLine(DisplayText(sidecar.Path));
      if (pictureStays) {
        // Moved without its picture it would be parted from it; copied it would be an orphan.
        Report(log, sidecar, kStaysWithPicture,
               "its picture " + FileNamePart(picture.Path) + " was not imported");
        ++errors;
        continue;
      }
      importFile(sidecar, SidecarName(sidecar, picture, copied.copy));
    }
  }

  if (madeFolder && !checksums.empty() && !WriteImportChecksums(*madeFolder, checksums, log)) {
    ++errors;
  }

  if (madeFolder) {
    // Empty only when no picture came as far as its group folder: a cancel before the first, or
    // a card whose every picture was imported before.
    RemoveEmptyFolder(*madeFolder);
  }
  if (moving) {
    CleanSourceFolders(list, options.SourceFolder);
  }
  if (options.SkipImported) {
    log.AddLine("Already imported: " + std::to_string(imported ? imported->count : 0));
  }
  // Before the card is formatted, the user must know that not everything on it was imported.
  const LeftOnSource left = CountLeftOnSource(options);
  if (left.notPictures > 0) {
    log.AddLine("Left on the source (not pictures): " + std::to_string(left.notPictures));
  }
  if (left.systemAndTrash > 0) {
    log.AddLine("Left out (system and trash files): " + std::to_string(left.systemAndTrash));
  }
  log.Finish(errors == 0
                 ? std::string("Finished.")
                 : "Finished: " + std::to_string(errors) + (errors == 1 ? " error." : " errors."));
  return errors;
}

} // namespace lumora

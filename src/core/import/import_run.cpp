// The import run: pictures in time order into numbered group folders of a new run folder, each
// failure reported on the picture's own log line, then the clean-up of emptied source folders.
#include "import/import_run.h"

#include "common/checksum_list.h"
#include "common/display_text.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "import/picture_copy.h"

#include <cstdio>
#include <cstdlib>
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

constexpr int kMaxRunFolderNumber = 9999;

// A failure of one picture: the suffix on its log line, and the system's reason for the faces
// that show it (the command line, on standard error).
void Report(ProgressLog &log, const ImportPicture &picture, const char *suffix,
            const std::string &reason) {
  log.AppendToLastLine(suffix);
  log.PictureProblem(picture.Path, reason);
}

// Copies or moves one picture; reports its failures on the last log line. True when it failed.
// With `digest`, the copy is verified, and a copy that holds the picture gives its SHA-256 and
// its path in `target`.
bool ImportOne(const ImportPicture &picture, const std::string &groupFolder, bool moving,
               ProgressLog &log, CopyBuffers &buffers, Sha256Digest *digest, std::string &target) {
  if (!CreateFolders(groupFolder)) {
    Report(log, picture, kNotCopied,
           "cannot create the folder " + groupFolder + ": " + LastErrorText());
    return true;
  }
  const std::int64_t modified =
      picture.ModifiedNs ? ToDosPrecisionNs(*picture.ModifiedNs) : FromLocal(picture.Time);
  const CopyOutcome outcome = CopyPictureInto(picture.Path, groupFolder, modified,
                                              moving || digest != nullptr, buffers, digest);
  switch (outcome.status) {
  case CopyOutcome::Status::NotCopied:
    Report(log, picture, kNotCopied, outcome.reason);
    return true;
  case CopyOutcome::Status::Differs:
    Report(log, picture, kCopyDiffers, outcome.reason);
    return true;
  case CopyOutcome::Status::NotVerified:
    Report(log, picture, kNotVerified, outcome.reason);
    return true;
  case CopyOutcome::Status::Copied:
  case CopyOutcome::Status::AlreadyThere:
    target = outcome.target;
    break;
  }
  bool failed = false;
  if (!outcome.timeSet) {
    Report(log, picture, kTimeNotSet, "the time cannot be set: " + outcome.reason);
    failed = true;
  }
  if (moving && !DeleteFile(picture.Path)) {
    Report(log, picture, kSourceNotDeleted, "cannot delete the picture: " + LastErrorText());
    failed = true;
  }
  return failed;
}

// After a move: every folder that held a picture directly loses its "Thumbs.db" and is removed
// when nothing else is left in it. Last entry first, so that emptied sub-folders go before the
// folders above them.
void CleanSourceFolders(const ImportList &list) {
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    std::string folder = FolderPart(it->Path);
    while (!folder.empty() && IsPathSeparator(folder.back())) {
      folder.pop_back();
    }
    if (folder.empty() || IsDriveRoot(folder) || !FolderExists(folder)) {
      continue; // the file-system root and a drive's root are never removed
    }
    DeleteFile(folder + kPathSeparator + "Thumbs.db");
    RemoveEmptyFolder(folder); // fails, as intended, while anything is left in it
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

// The other files of the scan that the run leaves on the source; those in the destination were
// never the source's.
std::size_t LeftOnSource(const ImportOptions &options) {
  std::vector<std::string> others = options.OtherFiles;
  DropDestinationArea(others, options.SourceFolder, options.DestinationFolder);
  return others.size();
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
  try {
    WriteChecksumList(runFolder, entries);
  } catch (const LumoraError &e) {
    log.AddLine("Checksum error: " + DisplayText(e.what()));
    log.PictureProblem(runFolder + kChecksumListName,
                       "the checksum list was not written: " + e.Reason());
    return false;
  }
  log.AddLine(std::string("Checksums: ") + kChecksumListName);
  return true;
}

} // namespace

std::string RunFolderName(const LocalDateTime &start) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d-%02d-%02d", start.year, start.month,
                start.day, start.hour, start.minute, start.second);
  return text;
}

std::optional<std::string> LockImport(const std::string &source, const std::string &destination,
                                      RunLock &lock) {
  if (lock.Add(source, LockUse::Exclusive) == LockResult::InUse) {
    return source;
  }
  if (lock.Add(destination, LockUse::Shared) == LockResult::InUse) {
    return destination;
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
  int group = 0;
  std::optional<std::int64_t> previousSeconds;
  for (const ImportPicture &picture : list) {
    if (log.CancelRequested()) {
      break;
    }
    log.AddLine(DisplayText(picture.Path));
    log.StepProgress();
    log.PumpEvents();

    const std::int64_t seconds = LocalSeconds(picture.Time);
    if (options.IntervalMinutes <= 0) {
      group = 1;
    } else if (!previousSeconds ||
               std::llabs(seconds - *previousSeconds) / 60 >= options.IntervalMinutes) {
      ++group;
    }
    previousSeconds = seconds;

    const std::string groupFolder = runFolder + std::to_string(group) + kPathSeparator;
    Sha256Digest digest;
    std::string target;
    if (ImportOne(picture, groupFolder, moving, log, buffers,
                  options.WriteChecksums ? &digest : nullptr, target)) {
      ++errors;
    }
    // Two pictures of equal content and name share one copy, which is listed once.
    const std::string listed = std::to_string(group) + "/" + FileNamePart(target);
    if (!target.empty() && options.WriteChecksums && listedNames.insert(listed).second) {
      checksums.push_back({listed, digest});
    }
  }
  if (madeFolder && !checksums.empty() && !WriteImportChecksums(*madeFolder, checksums, log)) {
    ++errors;
  }

  if (madeFolder) {
    // Empty only when no picture came as far as its group folder (a cancel before the first).
    RemoveEmptyFolder(*madeFolder);
  }
  if (moving) {
    CleanSourceFolders(list);
  }
  // Before the card is formatted, the user must know that not everything on it was imported.
  const std::size_t others = LeftOnSource(options);
  if (others > 0) {
    log.AddLine("Left on the source (not pictures): " + std::to_string(others));
  }
  log.Finish(errors == 0
                 ? std::string("Finished.")
                 : "Finished: " + std::to_string(errors) + (errors == 1 ? " error." : " errors."));
  return errors;
}

} // namespace lumora

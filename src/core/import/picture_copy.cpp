// Safe copy of one picture (see the header): exclusive creation of the temporary file, the
// source's time, a flush to the disk and, for a verified copy, a read-back from the disk rather
// than from the cache.
#include "import/picture_copy.h"

#include "common/errors.h"
#include "common/file_system.h"
#include "common/name_key.h"
#include "common/paths.h"

#include <cstring>
#include <optional>

namespace lumora {
namespace {

constexpr int kMaxNumberedNames = 9999;

// A copy being written: a hidden temporary file, or the final name itself where the file system
// cannot rename without replacing. Removed unless it was put in place (Placed).
class PendingCopy {
public:
  // Under a fresh hidden temporary name beside `folder` + `fileName`.
  PendingCopy(const std::string &folder, const std::string &fileName) {
    bool nameTaken = true;
    for (int attempt = 0; attempt < 100 && !file.Valid() && nameTaken; ++attempt) {
      path = TemporaryPathFor(folder + fileName);
      file = CreateNewFile(path, &nameTaken);
    }
    Settle();
  }
  // Under `finalPath` itself, when nothing has that name; `nameTaken` tells whether something has.
  PendingCopy(const std::string &finalPath, bool &nameTaken) : path(finalPath) {
    file = CreateNewFile(path, &nameTaken);
    Settle();
  }
  ~PendingCopy() {
    file.Close();
    if (!path.empty()) {
      DeleteFile(path);
    }
  }
  PendingCopy(const PendingCopy &) = delete;
  PendingCopy &operator=(const PendingCopy &) = delete;

  void Placed() { path.clear(); }

  UniqueFile file;
  std::string path;
  std::optional<FileProblem> problem; // why the file could not be created

private:
  void Settle() {
    if (!file.Valid()) {
      problem = SystemProblem(FileProblem::Kind::CopyNotCreated);
      path.clear();
    }
  }
};

bool CopyContent(UniqueFile &from, UniqueFile &to, std::vector<unsigned char> &buffer) {
  while (true) {
    const std::optional<std::size_t> n = from.ReadFully(buffer.data(), buffer.size());
    if (!n) {
      return false;
    }
    if (*n == 0) {
      return true;
    }
    if (!to.WriteAll(buffer.data(), *n)) {
      return false;
    }
  }
}

bool SyncFile(const std::string &path) {
  UniqueFile file = OpenForReading(path);
  return file.Valid() && file.Sync();
}

Compared CompareReading(const std::string &a, const std::string &b, CopyBuffers &buffers,
                        bool keepDigest) {
  UniqueFile fa = OpenForReading(a);
  UniqueFile fb = OpenForReading(b);
  const std::optional<FileStatus> sa = fa.Valid() ? fa.Status() : std::nullopt;
  const std::optional<FileStatus> sb = fb.Valid() ? fb.Status() : std::nullopt;
  if (!sa || !sb) {
    return {Comparison::Unreadable};
  }
  if (SameFile(*sa, *sb)) {
    return {Comparison::SameFile};
  }
  if (!sa->isRegular || !sb->isRegular) {
    return {Comparison::Unreadable};
  }
  if (sa->size != sb->size) {
    return {Comparison::Different};
  }
  std::optional<Sha256> hashOfA;
  if (keepDigest) {
    hashOfA.emplace();
  }
  while (true) {
    const std::optional<std::size_t> na = fa.ReadFully(buffers.first.data(), buffers.first.size());
    const std::optional<std::size_t> nb =
        fb.ReadFully(buffers.second.data(), buffers.second.size());
    if (!na || !nb) {
      return {Comparison::Unreadable};
    }
    if (*na != *nb || std::memcmp(buffers.first.data(), buffers.second.data(), *na) != 0) {
      return {Comparison::Different};
    }
    if (hashOfA) {
      hashOfA->Update(buffers.first.data(), *na);
    }
    if (*na == 0) {
      return {Comparison::Same, hashOfA ? std::optional(hashOfA->Finish()) : std::nullopt};
    }
  }
}

// CompareReading of a flushed copy (`a`) read from the disk rather than from the cache.
Compared ReadBackReading(const std::string &copy, const std::string &source, CopyBuffers &buffers,
                         bool keepDigest) {
  {
    // The pages are clean after the copy's flush; dropping them makes the comparison read the
    // disk.
    UniqueFile file = OpenForReading(copy);
    if (file.Valid()) {
      file.DropCachedPages();
    }
  }
  return CompareReading(copy, source, buffers, keepDigest);
}

} // namespace

Compared CompareFiles(const std::string &a, const std::string &b, CopyBuffers &buffers) {
  return CompareReading(a, b, buffers, buffers.keepDigests);
}

bool FolderNames::HeldByTwin(const std::string &name) const {
  const auto it = byKey_.find(NameKey(name));
  return it != byKey_.end() && it->second != name;
}

void FolderNames::Add(const std::string &name) {
  byKey_.emplace(NameKey(name), name);
}

std::string NumberedName(const std::string &fileName, int n) {
  if (n <= 1) {
    return fileName;
  }
  const std::string extension = ExtensionOf(fileName);
  return WithoutExtension(fileName) + " (" + std::to_string(n) + ")" + extension;
}

Compared VerifyEarlierCopy(const std::string &copy, const std::string &source,
                           CopyBuffers &buffers) {
  // An earlier run flushed its copies long ago, and a file another program put there a moment
  // ago is flushed here. A flush the system refuses (a read-only file on Windows) leaves the
  // comparison to what the system has.
  SyncFile(copy);
  return ReadBackReading(copy, source, buffers, buffers.keepDigests);
}

namespace {

using Status = CopyOutcome::Status;
using Kind = FileProblem::Kind;

// One call of CopyPictureInto.
struct CopyJob {
  const std::string &source;
  const std::string &groupFolder;
  std::string fileName;
  std::int64_t modifiedNs;
  bool verify;
  CopyBuffers &buffers;
  FolderNames *names;
  bool keepDigest; // the verification keeps the SHA-256 of what it reads
  // Of the file that holds the picture, as its verification read it.
  std::optional<Sha256Digest> digest = {};
};

CopyOutcome Failed(Status status, FileProblem problem) {
  CopyOutcome outcome;
  outcome.status = status;
  outcome.problem = std::move(problem);
  return outcome;
}

CopyOutcome NotCopied(FileProblem problem) {
  return Failed(Status::NotCopied, std::move(problem));
}

CopyOutcome Holding(Status status, std::string target) {
  CopyOutcome outcome;
  outcome.status = status;
  outcome.target = std::move(target);
  return outcome;
}

// The copy step: fills `copy` with the source's bytes and its time, then flushes and closes it.
// A failure keeps the system's reason at once, before a clean-up call can change it. A time that
// cannot be set goes to `time`: the copy is made all the same.
std::optional<FileProblem> FillCopy(const CopyJob &job, UniqueFile &in, PendingCopy &copy,
                                    std::optional<FileProblem> &time) {
  if (!in.Rewind() || !CopyContent(in, copy.file, job.buffers.first)) {
    return SystemProblem(Kind::CopyFailed);
  }
  time.reset();
  if (!copy.file.SetModificationTimeNs(job.modifiedNs)) {
    time = SystemProblem(Kind::TimeNotSet);
  }
  if (!copy.file.Sync() || !copy.file.Close()) {
    return SystemProblem(Kind::CopyNotWritten);
  }
  return std::nullopt;
}

// The verify step: the flushed copy read back from the disk and compared with the source.
std::optional<CopyOutcome> VerifyCopy(CopyJob &job, const std::string &copy) {
  if (!job.verify) {
    return std::nullopt;
  }
  const Compared compared = ReadBackReading(copy, job.source, job.buffers, job.keepDigest);
  job.digest = compared.digestOfA;
  const Comparison check = compared.result;
  if (check == Comparison::Different) {
    return Failed(Status::Differs, {Kind::VerifyMismatch});
  }
  if (check == Comparison::SameFile) {
    return Failed(Status::NotVerified, {Kind::CopyIsSource});
  }
  if (check != Comparison::Same) {
    return Failed(Status::NotVerified, SystemProblem(Kind::NotReadBack));
  }
  return std::nullopt;
}

// FillCopy, then VerifyCopy: a failure's outcome, or nullopt.
std::optional<CopyOutcome> WriteCopy(CopyJob &job, UniqueFile &in, PendingCopy &copy,
                                     std::optional<FileProblem> &time) {
  if (std::optional<FileProblem> problem = FillCopy(job, in, copy, time)) {
    return NotCopied(std::move(*problem));
  }
  return VerifyCopy(job, copy.path);
}

// True when the file under a taken name has the picture's content already; it then stands for
// the copy (and its digest for the copy's).
bool HoldsAlready(CopyJob &job, const std::string &target) {
  const Compared compared = CompareReading(target, job.source, job.buffers, job.keepDigest);
  if (compared.result != Comparison::Same) {
    return false;
  }
  job.digest = compared.digestOfA;
  return true;
}

// The names the picture may go under, in turn, leaving out those a twin holds.
template <typename TryName> CopyOutcome ForEachName(const CopyJob &job, TryName tryName) {
  for (int n = 1; n <= kMaxNumberedNames; ++n) {
    const std::string candidate = NumberedName(job.fileName, n);
    if (job.names != nullptr && job.names->HeldByTwin(candidate)) {
      continue;
    }
    if (std::optional<CopyOutcome> outcome = tryName(job.groupFolder + candidate)) {
      return *outcome;
    }
  }
  return NotCopied(
      {Kind::EveryNameTaken, {}, false, NumberedName(job.fileName, kMaxNumberedNames)});
}

// The place step: puts the written temporary copy under the first free name by a rename that
// replaces nothing; a taken name whose file has the picture's content holds it already. Throws
// NoRenameWithoutReplacing.
CopyOutcome PlaceByRename(CopyJob &job, PendingCopy &temp) {
  return ForEachName(job, [&](const std::string &target) -> std::optional<CopyOutcome> {
    bool placed = false;
    try {
      placed = RenameNoReplace(temp.path, target);
    } catch (const NoRenameWithoutReplacing &) {
      throw;
    } catch (const LumoraError &e) {
      FileProblem problem = SystemProblem(Kind::PlaceFailed);
      problem.reason = e.Reason();
      return NotCopied(std::move(problem));
    }
    if (placed) {
      temp.Placed();
      return Holding(Status::Copied, target);
    }
    if (HoldsAlready(job, target)) {
      return Holding(Status::AlreadyThere, target);
    }
    return std::nullopt; // other content (or the source itself) keeps its name
  });
}

// Where no rename can be trusted not to replace: the first free name is created exclusively and
// the copy written and verified in it; a failed copy is removed again.
CopyOutcome CopyUnderFinalName(CopyJob &job, UniqueFile &in, std::optional<FileProblem> &time) {
  return ForEachName(job, [&](const std::string &target) -> std::optional<CopyOutcome> {
    bool nameTaken = false;
    PendingCopy copy(target, nameTaken);
    if (!copy.file.Valid()) {
      if (!nameTaken) {
        return NotCopied(*copy.problem);
      }
      if (HoldsAlready(job, target)) {
        return Holding(Status::AlreadyThere, target);
      }
      return std::nullopt;
    }
    if (std::optional<CopyOutcome> failure = WriteCopy(job, in, copy, time)) {
      return failure;
    }
    copy.Placed();
    return Holding(Status::Copied, target);
  });
}

// By way of a temporary file, where the file system can rename without replacing; nullopt when
// it turns out that it cannot.
std::optional<CopyOutcome> CopyByRename(CopyJob &job, UniqueFile &in,
                                        std::optional<FileProblem> &time) {
  try {
    PendingCopy temp(job.groupFolder, job.fileName);
    if (!temp.file.Valid()) {
      return NotCopied(*temp.problem);
    }
    if (std::optional<CopyOutcome> failure = WriteCopy(job, in, temp, time)) {
      return failure;
    }
    return PlaceByRename(job, temp);
  } catch (const NoRenameWithoutReplacing &) {
    // FAT or exFAT through FUSE: this and every later copy of the run go under their names.
    job.buffers.underFinalName = true;
    return std::nullopt;
  }
}

// The copy made and put under its name, by way of a temporary file where the file system allows.
CopyOutcome MakeCopy(CopyJob &job) {
  UniqueFile in = OpenForReading(job.source);
  const std::optional<FileStatus> status = in.Valid() ? in.Status() : std::nullopt;
  if (!status) {
    return NotCopied(SystemProblem(Kind::SourceUnreadable));
  }
  if (!status->isRegular) {
    return NotCopied({Kind::NotPlainFile});
  }
  std::optional<FileProblem> time;
  std::optional<CopyOutcome> outcome;
  if (!job.buffers.underFinalName) {
    outcome = CopyByRename(job, in, time);
  }
  if (!outcome) {
    outcome = CopyUnderFinalName(job, in, time);
  }
  if (outcome->status == Status::Copied && time) {
    outcome->problem = std::move(time);
  }
  return *outcome;
}

// The flush of the copy's place: the folder entry of a new copy, or the file found under the
// name, so that the caller may delete the source.
void FlushPlace(CopyOutcome &outcome, const std::string &groupFolder) {
  const bool flushed =
      outcome.status == Status::Copied ? SyncFolder(groupFolder) : SyncFile(outcome.target);
  if (!flushed) {
    outcome.status = Status::NotVerified;
    outcome.problem = SystemProblem(Kind::NotFlushed);
  }
}

} // namespace

CopyOutcome CopyPictureInto(const std::string &source, const std::string &groupFolder,
                            std::int64_t modifiedNs, bool verify, CopyBuffers &buffers,
                            const std::string &name, FolderNames *names) {
  CopyJob job{source,
              groupFolder,
              name.empty() ? FileNamePart(source) : name,
              modifiedNs,
              verify,
              buffers,
              names,
              verify && buffers.keepDigests};
  CopyOutcome outcome = MakeCopy(job);
  if (!outcome.Holds()) {
    return outcome;
  }
  if (names != nullptr) {
    names->Add(FileNamePart(outcome.target));
  }
  if (verify) {
    FlushPlace(outcome, groupFolder);
  }
  if (outcome.Holds()) {
    outcome.digest = job.digest;
  }
  return outcome;
}

} // namespace lumora

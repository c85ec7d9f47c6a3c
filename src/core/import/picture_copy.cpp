// Safe copy of one picture (see the header): exclusive creation of the temporary file, the
// source's time, a flush to the disk and, for a verified copy, a read-back from the disk rather
// than from the cache.
#include "import/picture_copy.h"

#include "common/errors.h"
#include "common/file_system.h"
#include "common/paths.h"

#include <cstring>

namespace lumora {
namespace {

constexpr int kMaxNumberedNames = 9999;

// The hidden temporary file a copy is written to; removed unless it was renamed into place.
class TemporaryCopy {
public:
  explicit TemporaryCopy(const std::string &folder, const std::string &fileName) {
    bool nameTaken = true;
    for (int attempt = 0; attempt < 100 && !file.Valid() && nameTaken; ++attempt) {
      path = TemporaryPathFor(folder + fileName);
      file = CreateNewFile(path, &nameTaken);
    }
    if (!file.Valid()) {
      reason = LastErrorText();
      path.clear();
    }
  }
  ~TemporaryCopy() {
    file.Close();
    if (!path.empty()) {
      DeleteFile(path);
    }
  }
  TemporaryCopy(const TemporaryCopy &) = delete;
  TemporaryCopy &operator=(const TemporaryCopy &) = delete;

  void Placed() { path.clear(); }

  UniqueFile file;
  std::string path;
  std::string reason; // why the file could not be created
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

} // namespace

Comparison CompareFiles(const std::string &a, const std::string &b, CopyBuffers &buffers,
                        Sha256 *hashOfA) {
  UniqueFile fa = OpenForReading(a);
  UniqueFile fb = OpenForReading(b);
  const std::optional<FileStatus> sa = fa.Valid() ? fa.Status() : std::nullopt;
  const std::optional<FileStatus> sb = fb.Valid() ? fb.Status() : std::nullopt;
  if (!sa || !sb) {
    return Comparison::Unreadable;
  }
  if (SameFile(*sa, *sb)) {
    return Comparison::SameFile;
  }
  if (!sa->isRegular || !sb->isRegular) {
    return Comparison::Unreadable;
  }
  if (sa->size != sb->size) {
    return Comparison::Different;
  }
  while (true) {
    const std::optional<std::size_t> na = fa.ReadFully(buffers.first.data(), buffers.first.size());
    const std::optional<std::size_t> nb =
        fb.ReadFully(buffers.second.data(), buffers.second.size());
    if (!na || !nb) {
      return Comparison::Unreadable;
    }
    if (*na != *nb || std::memcmp(buffers.first.data(), buffers.second.data(), *na) != 0) {
      return Comparison::Different;
    }
    if (hashOfA != nullptr) {
      hashOfA->Update(buffers.first.data(), *na);
    }
    if (*na == 0) {
      return Comparison::Same;
    }
  }
}

std::string NumberedName(const std::string &fileName, int n) {
  if (n <= 1) {
    return fileName;
  }
  const std::string extension = ExtensionOf(fileName);
  return WithoutExtension(fileName) + " (" + std::to_string(n) + ")" + extension;
}

Comparison ReadBack(const std::string &copy, const std::string &source, CopyBuffers &buffers,
                    Sha256 *hashOfCopy) {
  {
    // The pages are clean after the copy's flush; dropping them makes the comparison read the
    // disk.
    UniqueFile file = OpenForReading(copy);
    if (file.Valid()) {
      file.DropCachedPages();
    }
  }
  return CompareFiles(copy, source, buffers, hashOfCopy);
}

Comparison VerifyEarlierCopy(const std::string &copy, const std::string &source,
                             CopyBuffers &buffers) {
  // An earlier run flushed its copies long ago, and a file another program put there a moment
  // ago is flushed here. A flush the system refuses (a read-only file on Windows) leaves the
  // comparison to what the system has.
  SyncFile(copy);
  return ReadBack(copy, source, buffers);
}

CopyOutcome CopyPictureInto(const std::string &source, const std::string &groupFolder,
                            std::int64_t modifiedNs, bool verify, CopyBuffers &buffers,
                            const std::string &name, Sha256Digest *digest) {
  using Status = CopyOutcome::Status;
  CopyOutcome outcome;
  // Each failure keeps the system's reason at once, before a clean-up call can change it.
  const auto failed = [&outcome](Status status, std::string reason) -> CopyOutcome & {
    outcome.status = status;
    outcome.reason = std::move(reason);
    return outcome;
  };
  const std::string fileName = name.empty() ? FileNamePart(source) : name;
  Sha256 readBack; // of the file that holds the picture, as its verification read it
  Sha256 *const hash = verify && digest != nullptr ? &readBack : nullptr;

  {
    UniqueFile in = OpenForReading(source);
    if (!in.Valid()) {
      return failed(Status::NotCopied, "cannot open it: " + LastErrorText());
    }
    const std::optional<FileStatus> status = in.Status();
    if (!status) {
      return failed(Status::NotCopied, "cannot open it: " + LastErrorText());
    }
    if (!status->isRegular) {
      return failed(Status::NotCopied, "not a plain file");
    }
    TemporaryCopy temp(groupFolder, fileName);
    if (!temp.file.Valid()) {
      return failed(Status::NotCopied, "cannot create the copy: " + temp.reason);
    }
    if (!CopyContent(in, temp.file, buffers.first)) {
      return failed(Status::NotCopied, "cannot copy it: " + LastErrorText());
    }
    outcome.timeSet = temp.file.SetModificationTimeNs(modifiedNs);
    const std::string timeReason = outcome.timeSet ? std::string() : LastErrorText();
    if (!temp.file.Sync()) {
      return failed(Status::NotCopied, "cannot write the copy: " + LastErrorText());
    }
    if (!temp.file.Close()) {
      return failed(Status::NotCopied, "cannot write the copy: " + LastErrorText());
    }
    if (verify) {
      const Comparison check = ReadBack(temp.path, source, buffers, hash);
      if (check == Comparison::Different) {
        return failed(Status::Differs, "the copy read back differs from the picture");
      }
      if (check != Comparison::Same) {
        return failed(Status::NotVerified, check == Comparison::Unreadable
                                               ? "the copy cannot be read back: " + LastErrorText()
                                               : "the copy is the picture itself");
      }
    }

    for (int n = 1; n <= kMaxNumberedNames; ++n) {
      const std::string target = groupFolder + NumberedName(fileName, n);
      bool placed = false;
      try {
        placed = RenameNoReplace(temp.path, target);
      } catch (const LumoraError &e) {
        return failed(Status::NotCopied, "cannot name the copy: " + e.Reason());
      }
      if (placed) {
        temp.Placed();
        outcome.status = Status::Copied;
        outcome.target = target;
        break;
      }
      // The name is taken. A file of equal content already holds the picture; anything else
      // (other content, the source itself, an unreadable file) keeps its name and we try the next.
      Sha256 existing;
      if (CompareFiles(target, source, buffers, hash != nullptr ? &existing : nullptr) ==
          Comparison::Same) {
        readBack = existing;
        outcome.status = Status::AlreadyThere;
        outcome.target = target;
        outcome.timeSet = true; // the existing file keeps its own time
        break;
      }
    }
    if (outcome.status == Status::NotCopied) {
      return failed(Status::NotCopied, "every name up to \"" +
                                           NumberedName(fileName, kMaxNumberedNames) +
                                           "\" is taken");
    }
    outcome.reason = outcome.timeSet ? std::string() : timeReason;
  }
  if (verify) {
    const bool flushed =
        outcome.status == Status::Copied ? SyncFolder(groupFolder) : SyncFile(outcome.target);
    if (!flushed) {
      outcome.status = Status::NotVerified;
      outcome.reason = "the copy cannot be flushed to the disk: " + LastErrorText();
    }
  }
  if (hash != nullptr && outcome.Holds()) {
    *digest = readBack.Finish();
  }
  return outcome;
}

} // namespace lumora

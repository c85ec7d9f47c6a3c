// The platform-neutral part of the file layer: whole-file reading, the output file written under
// a temporary name, and the temporary names themselves. Everything here goes through the
// backend's primitives (file_system_posix.cpp, file_system_windows.cpp).
#include "common/file_system.h"

#include "common/errors.h"
#include "common/paths.h"
#include "common/rgb_image.h"

#include <algorithm>
#include <atomic>
#include <string_view>

namespace lumora {

namespace {

// "<what>: <system text>", with the system text alone as the short reason.
[[noreturn]] void ThrowLastError(const std::string &what) {
  // Call this straight after the failed call, as another system call in between may replace the
  // error it reads.
  const std::string reason = LastErrorText();
  throw LumoraError(what + ": " + reason, reason);
}

} // namespace

// The empty result covers both an empty folder and one that cannot be listed, so a caller that
// must tell them apart uses ListFolder. Exceptions other than LumoraError still pass through.
std::vector<DirEntry> ListFolderOrNothing(const std::string &folder) {
  try {
    return ListFolder(folder);
  } catch (const LumoraError &) {
    return {};
  }
}

namespace {
std::atomic<bool> renameWithoutReplacingRefused{false};
} // namespace

void SetRenameWithoutReplacingRefused(bool refused) {
  renameWithoutReplacingRefused = refused;
}

bool RenameWithoutReplacingRefused() {
  return renameWithoutReplacingRefused;
}

// Both parts are needed because a file id is unique only within its volume.
bool SameFile(const FileStatus &a, const FileStatus &b) {
  return a.volume == b.volume && a.fileId == b.fileId;
}

UniqueFile &UniqueFile::operator=(UniqueFile &&other) noexcept {
  // Without this test, assigning a file to itself would close the handle it is meant to keep.
  // Release then empties `other`, so that only one object closes the handle.
  if (this != &other) {
    Close();
    handle_ = other.Release();
  }
  return *this;
}

UniqueFile::NativeHandle UniqueFile::Release() {
  const NativeHandle handle = handle_;
  handle_ = kNone;
  return handle;
}

void ReadWholeFile(const std::string &path, std::vector<unsigned char> &out) {
  // The type is checked on the open file, so nothing can swap it in between.
  UniqueFile file = OpenForReading(path);
  if (!file.Valid()) {
    ThrowLastError("Cannot open " + path);
  }
  const std::optional<FileStatus> status = file.Status();
  if (!status) {
    ThrowLastError("Not a readable file: " + path);
  }
  if (!status->isRegular) {
    throw LumoraError("Not a readable file: " + path, "not a regular file");
  }
  // The size comes from the open file, so bytes appended later are not read. A size of 0 leaves
  // `out` empty and ReadFully returns 0 at once.
  GrowBuffer(out, static_cast<std::size_t>(status->size));
  const std::optional<std::size_t> got = file.ReadFully(out.data(), out.size());
  if (!got) {
    ThrowLastError("Cannot read " + path);
  }
  if (*got < out.size()) {
    throw LumoraError("Cannot read " + path, "the file became shorter while it was read");
  }
}

std::string HiddenTemporaryName(const std::string &fileName, const std::string &suffix) {
  constexpr std::size_t kNameMax = 255;
  std::size_t keep = fileName.size();
  if (1 + keep + suffix.size() > kNameMax) {
    // A 250-byte name with the 18-byte suffix ".lumora-1234-0.tmp" would need 269 bytes, so 236
    // bytes of the name are kept. A suffix that fills the limit by itself leaves none. Here `keep`
    // is below the name's length, so the loop may look at the first byte cut off.
    keep = kNameMax > 1 + suffix.size() ? kNameMax - 1 - suffix.size() : 0;
    // Back to the start of a UTF-8 character, so that the shortened name stays well-formed.
    while (keep > 0 && (static_cast<unsigned char>(fileName[keep]) & 0xC0) == 0x80) {
      --keep;
    }
  }
  return "." + fileName.substr(0, keep) + suffix;
}

namespace {
constexpr std::string_view kTemporaryMark = ".lumora-";
constexpr std::string_view kTemporaryEnd = ".tmp";
} // namespace

std::string TemporarySuffix(unsigned long processId, unsigned n) {
  return std::string(kTemporaryMark) + std::to_string(processId) + "-" + std::to_string(n) +
         std::string(kTemporaryEnd);
}

bool IsTemporaryName(const std::string &fileName) {
  const std::string_view name = fileName;
  if (name.empty() || name.front() != '.' || !name.ends_with(kTemporaryEnd)) {
    return false;
  }
  // The last mark counts, since the file's own name may contain one too. In
  // ".a.jpg.lumora-12-3.tmp" the numbers are "12-3"; a second dash fails the digit test.
  const std::size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::string_view::npos) {
    return false;
  }
  // "<pid>-<n>" between the mark and the end.
  const std::string_view numbers =
      name.substr(mark + kTemporaryMark.size(),
                  name.size() - kTemporaryEnd.size() - mark - kTemporaryMark.size());
  const std::size_t dash = numbers.find('-');
  const auto digits = [](std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return dash != std::string_view::npos && digits(numbers.substr(0, dash)) &&
         digits(numbers.substr(dash + 1));
}

// The members are initialised in declaration order, so tempPath_ can be built from path_ and file_
// from tempPath_. The message names the real path, which is the one the user knows.
OutputFile::OutputFile(std::string path, bool keepDigest)
    : path_(std::move(path)), tempPath_(TemporaryPathFor(path_)), file_(CreateNewFile(tempPath_)) {
  if (!file_.Valid()) {
    ThrowLastError("Cannot create " + path_);
  }
  if (keepDigest) {
    hash_.emplace();
  }
}

OutputFile::~OutputFile() {
  file_.Close();
  if (!committed_) {
    DeleteFile(tempPath_);
  }
}

void OutputFile::Write(const void *data, std::size_t size) {
  if (!file_.WriteAll(data, size)) {
    ThrowLastError("Cannot write " + path_);
  }
  // The digest takes in bytes only after they were written, in the order of the calls.
  if (hash_) {
    hash_->Update(data, size);
  }
}

// Content is synced and the file closed before the rename, so a delayed write error is found while
// the old file still stands under the real name. If a step up to the rename throws, committed_
// stays false and the destructor deletes the temporary file. The folder sync comes last, as it
// stores the new entry; its result does not change what Commit returns.
WrittenFile OutputFile::Commit(bool sync) {
  if (sync && !file_.Sync()) {
    ThrowLastError("Cannot write " + path_);
  }
  if (!file_.Close()) {
    ThrowLastError("Cannot write " + path_);
  }
  RenameFile(tempPath_, path_);
  committed_ = true;
  if (sync) {
    SyncFolder(FolderPart(path_));
  }
  return {path_, hash_ ? std::optional<Sha256Digest>(hash_->Finish()) : std::nullopt};
}

} // namespace lumora

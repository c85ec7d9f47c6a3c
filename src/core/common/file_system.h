// The engine's one file layer: every open, read, write, flush, rename and folder listing goes
// through these functions, with one backend per platform (file_system_posix.cpp,
// file_system_windows.cpp). Paths are UTF-8 byte strings; times are nanoseconds since the Unix
// epoch (UTC). Failures are reported as LumoraError, false or an empty result as each function
// says; LastErrorText() then tells the system's reason.
#pragma once

#include "common/errors.h"
#include "common/sha256.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

struct DirEntry {
  std::string name;      // bare name as the listing gave it
  bool isFolder = false; // a folder, or a link to one
  bool isFile = false;   // a plain file, or a link to one
  bool isSymlink = false;
  bool isHidden = false; // a dot-file on Linux (IsHiddenName), the hidden attribute on Windows
};

// What the system knows of an open file.
struct FileStatus {
  bool isRegular = false;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::uint32_t mode = 0;   // type and permission bits in the POSIX form (st_mode)
  std::uint64_t volume = 0; // volume and fileId together name the file itself
  std::uint64_t fileId = 0;
};

// True when both statuses are of one and the same file (a second name or link to it).
bool SameFile(const FileStatus &a, const FileStatus &b);

// An open file that closes itself. Reads and writes retry interrupted calls; a failure leaves
// its reason for LastErrorText().
class UniqueFile {
public:
  // A descriptor on POSIX, a HANDLE on Windows; -1 is "none" on both.
  using NativeHandle = std::intptr_t;
  static constexpr NativeHandle kNone = -1;

  UniqueFile() = default;
  explicit UniqueFile(NativeHandle handle) : handle_(handle) {}
  ~UniqueFile() { Close(); }
  UniqueFile(UniqueFile &&other) noexcept : handle_(other.Release()) {}
  UniqueFile &operator=(UniqueFile &&other) noexcept;
  UniqueFile(const UniqueFile &) = delete;
  UniqueFile &operator=(const UniqueFile &) = delete;

  bool Valid() const { return handle_ != kNone; }
  NativeHandle Native() const { return handle_; }
  NativeHandle Release();
  // Closes the file; false when the system reported an error (a delayed write failure).
  bool Close();

  // Reads until `size` bytes or the end of the file: the count read, nullopt on an error.
  std::optional<std::size_t> ReadFully(void *data, std::size_t size);
  // One read of up to `size` bytes at `offset` (the file position stays): 0 at the end.
  std::optional<std::size_t> ReadAt(std::uint64_t offset, void *data, std::size_t size);
  // Writes everything; false on an error (a write that makes no progress counts as a full disk).
  bool WriteAll(const void *data, std::size_t size);
  bool WriteAllAt(std::uint64_t offset, const void *data, std::size_t size);
  bool Truncate(std::uint64_t size);
  // Back to the start, so that the next ReadFully reads the file again.
  bool Rewind();

  std::optional<FileStatus> Status() const;
  // Flushes the content and the file's own metadata to the disk.
  bool Sync();
  bool SetModificationTimeNs(std::int64_t ns);
  // Asks the system to forget the file's cached pages (clean after Sync), so that the next read
  // comes from the disk. A hint: nothing fails when it is not followed.
  void DropCachedPages();

private:
  NativeHandle handle_ = kNone;
};

// Opens a file for reading without waiting on it: a named pipe with no writer would block a plain
// open for ever. Any kind of file opens; callers that want a plain file check Status(). Not
// Valid() on failure.
UniqueFile OpenForReading(const std::string &path);

// Creates a new file for writing; fails when anything exists under the name (then `nameTaken`
// is set, when given). Not Valid() on failure. On Windows a dot-name (the engine's temporaries)
// also gets the hidden attribute, which a rename to a name without the dot takes off again.
UniqueFile CreateNewFile(const std::string &path, bool *nameTaken = nullptr);

// The system's text for the last failure of a call in this thread, e.g. "No space left on device".
std::string LastErrorText();

// Every entry directly in the folder except "." and "..", in the order the system lists them.
// Throws LumoraError when the folder cannot be listed, when the listing breaks off with an
// error, or when what an entry is cannot be read (no search permission): a part of a folder is
// never passed off as the whole.
std::vector<DirEntry> ListFolder(const std::string &folder);
// ListFolder for a walk that passes over what it cannot list: no entries then.
std::vector<DirEntry> ListFolderOrNothing(const std::string &folder);

// A path in the form in which the file system compares names, for telling whether two normal
// paths (NormalizePath) name the same place: the path itself on Linux, upper case on Windows,
// where "C:\Pics" and "c:\PICS" are one folder.
std::string PathComparisonKey(const std::string &normalPath);

// The path of an existing file or folder with every link resolved, absolute and without "." or
// ".." parts: where it really is. nullopt when it cannot be resolved (it does not exist).
std::optional<std::string> RealPath(const std::string &path);

// The process's current folder; empty when it cannot be read (it was removed).
std::string CurrentFolder();

bool PathExists(const std::string &path);
bool FolderExists(const std::string &path);
bool FileExists(const std::string &path); // a plain file (links followed)

// Creates the folder and any missing parents; true when the folder exists afterwards.
bool CreateFolders(const std::string &path);

enum class FolderCreation { Created, NameTaken, Failed };
// Creates one folder (its parent must exist). NameTaken when anything already has the name, so
// that two processes racing for a name never both get it.
FolderCreation CreateFolder(const std::string &path);

// Removes a file; false when it could not (missing, no permission, a folder).
bool DeleteFile(const std::string &path);
// Removes an empty folder; false otherwise.
bool RemoveEmptyFolder(const std::string &path);
// Renames, replacing any file at `to` in one step. Throws LumoraError on failure (a read-only
// file at `to` is not replaced on Windows).
void RenameFile(const std::string &from, const std::string &to);
// Renames only if nothing exists at `to` (no replacement, race-free). False if `to` exists;
// throws NoRenameWithoutReplacing where the file system has no way to do it, LumoraError on any
// other failure.
bool RenameNoReplace(const std::string &from, const std::string &to);

// A file system that can neither rename without replacing nor give a file a second name (FAT and
// exFAT mounted through FUSE): a file cannot be put under its name there by a rename that is safe
// from replacing another. The caller creates the final name exclusively instead.
class NoRenameWithoutReplacing : public LumoraError {
public:
  using LumoraError::LumoraError;
};

// For tests of the callers: while on, RenameNoReplace throws NoRenameWithoutReplacing on every
// file system, as it does on one without the means.
void SetRenameWithoutReplacingRefused(bool refused);
bool RenameWithoutReplacingRefused();

std::optional<std::uint64_t> FileSize(const std::string &path);
std::optional<std::int64_t> ModificationTimeNs(const std::string &path);
bool SetModificationTimeNs(const std::string &path, std::int64_t ns);

// Reads a whole plain file into `out` (reusing its capacity). Throws LumoraError on failure and
// for anything else (a folder, a named pipe, a device), without waiting on it.
void ReadWholeFile(const std::string &path, std::vector<unsigned char> &out);

// Flushes a folder's entries to disk (after a rename into it). False on failure.
bool SyncFolder(const std::string &folder);

struct VolumeSpace {
  std::uint64_t total = 0; // bytes
  std::uint64_t free = 0;  // bytes available to this user
};
// The size of the volume that holds `path`; nullopt when it cannot be read (no medium).
std::optional<VolumeSpace> SpaceOf(const std::string &path);

// "." + fileName + suffix, the file name shortened (at a character boundary) where the whole
// would pass the 255 bytes a file name may have, so that a file whose own name fits can always
// be written under a temporary name first.
std::string HiddenTemporaryName(const std::string &fileName, const std::string &suffix);

// A hidden temporary path beside `path` (same folder), unique within this process:
// ".<name>.lumora-<pid>-<n>.tmp", the name part shortened as HiddenTemporaryName does.
std::string TemporaryPathFor(const std::string &path);

// The part TemporaryPathFor adds to a name: ".lumora-<processId>-<n>.tmp".
std::string TemporarySuffix(unsigned long processId, unsigned n);

// True for a file name that TemporaryPathFor gives (".<name>.lumora-<pid>-<n>.tmp"): a file that
// a Lumora run is writing, or that one left behind when it was killed.
bool IsTemporaryName(const std::string &fileName);

// A file as OutputFile::Commit put it under its name: the path, and the SHA-256 of its bytes when
// the file kept it.
struct WrittenFile {
  std::string path;
  std::optional<Sha256Digest> digest;
};

// A file written under a hidden temporary name in the target's folder and renamed into place by
// Commit, so that a failed or interrupted write never leaves a partial file under the real name.
// Without Commit, the destructor removes the temporary file.
class OutputFile {
public:
  // Throws LumoraError when it cannot be created. With `keepDigest`, the SHA-256 of the bytes
  // written through Write is kept for Commit to hand out.
  explicit OutputFile(std::string path, bool keepDigest = false);
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  void Write(const void *data, std::size_t size); // throws LumoraError (disk full ...)
  // The open file, for a writer that seeks (writes through it are not in the digest).
  UniqueFile &File() { return file_; }
  const std::string &TemporaryPath() const { return tempPath_; }
  // Flushes (with a sync to the disk when asked), closes and renames onto the real path
  // (replacing it). The file as written: with the digest when it was kept.
  WrittenFile Commit(bool sync = false);

private:
  std::string path_;
  std::string tempPath_;
  UniqueFile file_;
  std::optional<Sha256> hash_; // of the bytes written, when kept
  bool committed_ = false;
};

} // namespace lumora

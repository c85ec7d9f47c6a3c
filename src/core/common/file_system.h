// The file-system operations the runs need, as thin throwing or bool-returning wrappers over
// POSIX. Paths are UTF-8 byte strings; times are nanoseconds since the Unix epoch (UTC).
#pragma once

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
  bool isHidden = false; // a dot-file on Linux
};

// Every entry directly in the folder except "." and "..", in the order the system lists them.
// Throws LumoraError when the folder cannot be listed, or when the listing breaks off with an
// error: a part of a folder is never passed off as the whole.
std::vector<DirEntry> ListFolder(const std::string &folder);

// The process's current folder; empty when it cannot be read (it was removed).
std::string CurrentFolder();

bool PathExists(const std::string &path);
bool FolderExists(const std::string &path);
bool FileExists(const std::string &path); // a plain file (links followed)

// Creates the folder and any missing parents; true when the folder exists afterwards.
bool CreateFolders(const std::string &path);
// Removes a file; false when it could not (missing, no permission, a folder).
bool DeleteFile(const std::string &path);
// Removes an empty folder; false otherwise.
bool RemoveEmptyFolder(const std::string &path);
// Renames, replacing any file at `to`. Throws LumoraError on failure.
void RenameFile(const std::string &from, const std::string &to);
// Renames only if nothing exists at `to` (no replacement, race-free). False if `to` exists;
// throws LumoraError on any other failure.
bool RenameNoReplace(const std::string &from, const std::string &to);

std::optional<std::uint64_t> FileSize(const std::string &path);
std::optional<std::int64_t> ModificationTimeNs(const std::string &path);
bool SetModificationTimeNs(const std::string &path, std::int64_t ns);
// The permission bits and type of the file as stat reports them (st_mode), if it exists.
std::optional<std::uint32_t> FileMode(const std::string &path);

// Reads a whole plain file into `out` (reusing its capacity). Throws LumoraError on failure and
// for anything else (a folder, a named pipe, a device), without waiting on it.
void ReadWholeFile(const std::string &path, std::vector<unsigned char> &out);

// Flushes a folder's entries to disk (after a rename into it). False on failure.
bool SyncFolder(const std::string &folder);

// "." + fileName + suffix, the file name shortened (at a character boundary) where the whole
// would pass the 255 bytes a file name may have, so that a file whose own name fits can always
// be written under a temporary name first.
std::string HiddenTemporaryName(const std::string &fileName, const std::string &suffix);

// A hidden temporary path beside `path` (same folder), unique within this process:
// ".<name>.lumora-<pid>-<n>.tmp", the name part shortened as HiddenTemporaryName does.
std::string TemporaryPathFor(const std::string &path);

// A file written under a hidden temporary name in the target's folder and renamed into place by
// Commit, so that a failed or interrupted write never leaves a partial file under the real name.
// Without Commit, the destructor removes the temporary file.
class OutputFile {
public:
  explicit OutputFile(std::string path); // throws LumoraError when it cannot be created
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  void Write(const void *data, std::size_t size); // throws LumoraError (disk full ...)
  int Descriptor() const { return fd_; }
  const std::string &TemporaryPath() const { return tempPath_; }
  // Flushes (with fsync when asked), closes and renames onto the real path (replacing it).
  void Commit(bool sync = false);

private:
  std::string path_;
  std::string tempPath_;
  int fd_ = -1;
  bool committed_ = false;
};

// Message text for the current errno, e.g. "No space left on device".
std::string SystemErrorText(int errorNumber);

} // namespace lumora

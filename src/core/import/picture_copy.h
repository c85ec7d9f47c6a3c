// Copying one picture into a group folder so that no file is ever replaced and an interrupted
// copy never leaves a file under the picture's name; byte-for-byte comparison of two files.
#pragma once

#include "common/sha256.h"
#include "import/file_problem.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

// What the copies of one run share: two block buffers, allocated once and reused for every copy
// and comparison, whether their verification keeps digests, and what the first copy learnt of
// the destination's file system.
struct CopyBuffers {
  static constexpr std::size_t kBlockSize = 1 << 20;
  std::vector<unsigned char> first = std::vector<unsigned char>(kBlockSize);
  std::vector<unsigned char> second = std::vector<unsigned char>(kBlockSize);
  // The verification of a copy keeps the SHA-256 of the bytes it reads back (CopyOutcome::digest),
  // for a run that lists or logs them.
  bool keepDigests = false;
  // The destination cannot rename without replacing (NoRenameWithoutReplacing): copies are
  // written under their final names, created exclusively.
  bool underFinalName = false;
};

enum class Comparison {
  Same,       // equal content, two different files
  Different,  // content or size differs
  SameFile,   // both paths name one and the same file
  Unreadable, // either file could not be opened or read
};

// A comparison, with the SHA-256 of the first file as it was read, when the buffers keep digests
// and the files are the Same.
struct Compared {
  Comparison result = Comparison::Unreadable;
  std::optional<Sha256Digest> digestOfA = {};
};

// Whether two files hold the same bytes, read block by block into the buffers.
Compared CompareFiles(const std::string &a, const std::string &b, CopyBuffers &buffers);

// Compares a copy that was there before (one an earlier import made) with its source byte for
// byte, reading the copy from the disk rather than from the cache where the system allows it, as a
// move checks a fresh copy before it deletes a source. The copy is flushed first, for a file that
// another program has only just written.
Compared VerifyEarlierCopy(const std::string &copy, const std::string &source,
                           CopyBuffers &buffers);

// "IMG_0001.JPG" for n = 1, "IMG_0001 (2).JPG" for n = 2 ...
std::string NumberedName(const std::string &fileName, int n);

// The names given to files in one folder so far, by NameKey. A name whose key another spelling
// holds is taken, also where the file system tells the two apart: "Été.jpg" and "été.jpg" are one
// file once the folder is copied to Windows, macOS or an exFAT stick.
class FolderNames {
public:
  // True when a name of another spelling but the same key is in the folder.
  bool HeldByTwin(const std::string &name) const;
  void Add(const std::string &name);

private:
  std::map<std::string, std::string> byKey_;
};

struct CopyOutcome {
  enum class Status {
    Copied,       // a new file holds the picture
    AlreadyThere, // a file of equal content already had the picture's name
    NotCopied,    // nothing was written under any name
    Differs,      // the copy read back differently from the source; it was discarded
    NotVerified,  // the copy could not be read back or flushed; the source must stay
  };
  Status status = Status::NotCopied;
  std::string target; // the file that holds the picture (Copied, AlreadyThere, NotVerified)
  // What went wrong: why nothing holds the picture (NotCopied, Differs, NotVerified), or a time
  // that was not set on a copy that holds it (TimeNotSet).
  std::optional<FileProblem> problem;
  // The SHA-256 of the file that holds the picture as its verification read it, when the copies
  // keep digests (CopyBuffers::keepDigests) and were verified.
  std::optional<Sha256Digest> digest;
  bool Holds() const { return status == Status::Copied || status == Status::AlreadyThere; }
};

// Copies `source` into `groupFolder` (which ends in a separator) under the source's file name,
// or under "name (2).ext", "name (3).ext" ... when the name is taken by other content, in three
// steps: the copy is written under a hidden temporary name, given the modification time
// `modifiedNs` (nanoseconds since the epoch) and flushed to disk; verified; and only then
// renamed into place without replacing anything. Where the file system cannot rename so (FAT and
// exFAT through FUSE), the final name is created exclusively and the copy written into it, and
// removed again when it fails. With `verify`, the flushed copy is read back and compared with the
// source byte for byte (before it is put in place where it can be), and the folder entry is flushed
// as well, so that the caller may delete the source when the outcome Holds(). A source that is no
// plain file (a pipe or device, also behind a link) is not copied, and opening it never waits for a
// writer. A `name` given is used instead of the source's file name. With `names` (those of
// `groupFolder`), a name a twin holds counts as taken, and the name the picture ends up under is
// added.
CopyOutcome CopyPictureInto(const std::string &source, const std::string &groupFolder,
                            std::int64_t modifiedNs, bool verify, CopyBuffers &buffers,
                            const std::string &name = {}, FolderNames *names = nullptr);

} // namespace lumora

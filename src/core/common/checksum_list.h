// The checksum list "Lumora.sha256" that a run writes beside its files when asked: one line per
// file in the form `sha256sum -c` reads, so that anyone can later prove that the files are the
// ones the run wrote (and, for a conversion, read).
#pragma once

#include "common/progress_log.h"
#include "common/sha256.h"

#include <optional>
#include <string>
#include <vector>

namespace lumora {

inline constexpr const char *kChecksumListName = "Lumora.sha256";
// The conversion's list of its sources, beside kChecksumListName, each named "../<name>" as seen
// from the output folder; kept apart so that the output folder handed over alone verifies whole.
inline constexpr const char *kSourceChecksumListName = "Lumora-sources.sha256";
// The line of a run's log header that says the run writes the list.
inline constexpr const char *kChecksumListHeader = "Write a checksum list";

struct ChecksumEntry {
  std::string name; // relative to the list's folder, "/" between folders; any bytes but NUL
  Sha256Digest digest;
};

// The SHA-256 of a file's bytes, read anew; nothing when it cannot be read whole.
std::optional<Sha256Digest> FileDigest(const std::string &path);

// One line of the list: 64 hex digits, two blanks and the name, then a line feed. A name with a
// line feed or a backslash is written as sha256sum writes it: the line starts with a backslash,
// and the name has "\n" for each line feed and "\\" for each backslash.
std::string ChecksumLine(const ChecksumEntry &entry);

// Writes the list into `folder` (which ends in a separator) as `name`, in the entries' order,
// under a temporary name, flushed to the disk and renamed into place (replacing an older list).
// Throws LumoraError when it cannot be written.
void WriteChecksumList(const std::string &folder, const std::vector<ChecksumEntry> &entries,
                       const char *name = kChecksumListName);

// WriteChecksumList as a run's step: logs "Checksums: <name>", or "Checksum error: <message>"
// when the list cannot be written, and then returns the reason.
std::optional<std::string> WriteChecksumListStep(const std::string &folder,
                                                 const std::vector<ChecksumEntry> &entries,
                                                 ProgressLog &log,
                                                 const char *name = kChecksumListName);

} // namespace lumora

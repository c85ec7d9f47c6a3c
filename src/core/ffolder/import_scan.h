// The import wizard's scan: every picture under a folder, depth first, hidden entries included,
// with its modification time as a local DOS time; then the stable sort by time.
#pragma once

#include "common/local_time.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

struct ImportPicture {
  std::string Path;   // folder path as the scan built it + file name
  LocalDateTime Time; // last modification, local time, DOS precision (clamped to 1980..2107)
  // The same moment as nanoseconds since the epoch. The copy takes its time from here: a local
  // time is ambiguous in the hour that repeats when daylight-saving time ends. Lists made
  // without it fall back to Time.
  std::optional<std::int64_t> ModifiedNs;
};

using ImportList = std::vector<ImportPicture>;

// True for the bookkeeping entries that systems put on cards and folders (Thumbs.db,
// desktop.ini, .DS_Store, "System Volume Information" ...; case ignored): such files, and the
// files in such folders, are not counted as files left on the source.
bool IsSystemEntry(const std::string &name);

// The part of a source that an import into `destination` writes, and which a scan of the source
// must therefore not take pictures from: the destination with everything under it when it lies
// inside the source, only the run folders in it when it is the source itself, nothing when it
// lies elsewhere. Paths are compared in their normal form, whole components at a time, and
// without case on Windows, as its file systems compare names.
class DestinationArea {
public:
  DestinationArea() = default; // holds nothing
  DestinationArea(const std::string &source, const std::string &destination);

  bool Holds(const std::string &path) const;

private:
  std::string currentFolder_;
  std::string folder_; // the destination's normal form; empty when the area holds nothing
  bool runFoldersOnly_ = false;
};

struct ScanOptions {
  // Called after each picture is appended (the wizard updates its count and lets events through).
  std::function<void()> OnFound;
  // When set, receives the path of every other plain file: what an import leaves on the source.
  // System entries (IsSystemEntry) are not included.
  std::vector<std::string> *OtherFiles = nullptr;
  // The import's destination, when it is known before the scan: see DestinationArea.
  std::string Destination;
};

// Appends every picture under `folder` to `list`, depth first. Folders that cannot be listed are
// skipped, and so are links to folders.
void ScanFolder(const std::string &folder, ImportList &list, const ScanOptions &options);
void ScanFolder(const std::string &folder, ImportList &list,
                const std::function<void()> &onFound = {});

// Removes the paths that lie in the destination area of an import from `source` into
// `destination` (see DestinationArea). For a list scanned before the destination was chosen.
void DropDestinationArea(ImportList &list, const std::string &source,
                         const std::string &destination);
void DropDestinationArea(std::vector<std::string> &paths, const std::string &source,
                         const std::string &destination);

// Ascending by Time; equal times keep their scan order.
void SortImportList(ImportList &list);

// The Start button's destination check: the field text with a separator appended unless it ends
// in one; refused (nullopt) unless it is an absolute path that exists as a folder after creating
// it with its parents. The text is used as typed (not trimmed).
std::optional<std::string> PrepareDestination(const std::string &fieldText);

} // namespace lumora

// The import wizard's scan: every picture under a folder, depth first, hidden entries included,
// with its modification time as a local DOS time; then the stable sort by time.
#pragma once

#include "codecs/exif_facts.h"
#include "common/local_time.h"
#include "import/destination_area.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

struct ImportPicture {
  std::string Path; // folder path as the scan built it + file name
  // Last modification, local time, rounded down to the even second of a DOS time but not clamped
  // into its years (1980..2107): pictures of 1970 and 2150 keep their own moments.
  LocalDateTime Time;
  // The same moment as nanoseconds since the epoch. The copy takes its time from here: a local
  // time is ambiguous in the hour that repeats when daylight-saving time ends. Lists made
  // without it fall back to Time.
  std::optional<std::int64_t> ModifiedNs;
  // With ScanOptions::GroupByTaken, the moment the camera says the picture was taken (its Exif
  // data), as nanoseconds since the epoch; order and groups then follow it instead.
  std::optional<std::int64_t> TakenNs = {};
  // The Exif facts read for it, kept for the photo log so that the file is not read twice; held
  // apart, so that a list read without them stays small.
  std::shared_ptr<const ExifFacts> Facts = {};
  // The sidecar files of this one (ScanOptions::IncludeRawVideo): .thm, .xmp or .aae files of
  // the same name in the same folder, each with its own time. They go where this file goes.
  std::vector<ImportPicture> Sidecars = {};
};

using ImportList = std::vector<ImportPicture>;

// A folder the scan could not list: the pictures in it (and below it) stay where they are, so the
// import reports it as an error.
struct UnreadableFolder {
  std::string Path;   // the folder path as the scan built it, with its separator
  std::string Reason; // the system's reason: "Permission denied", "File name too long"
};

// True for the bookkeeping entries that systems put on cards and folders (Thumbs.db,
// desktop.ini, .DS_Store, "System Volume Information" ...; case ignored): such files, and the
// files in such folders, are not counted as files left on the source.
bool IsSystemEntry(const std::string &name);

// True for the trash folders and the systems' own folders of a card that an import does not take
// pictures from (case ignored): ".Trashes", ".Trash" and ".Trash-<uid>" (pictures the user
// deleted), "$RECYCLE.BIN", "System Volume Information", ".Spotlight-V100", ".fseventsd" and
// ".thumbnails" (an Android gallery's small copies).
bool IsTrashOrSystemFolder(const std::string &name);

// True for a file left on the source that is a system or trash file rather than one of the
// user's: an AppleDouble file ("._<name>"), or one inside a trash or system folder below
// `source`.
bool IsSystemOrTrashFile(const std::string &path, const std::string &source);

struct ScanOptions {
  // Called after each picture is appended (the wizard updates its count and lets events through).
  std::function<void()> OnFound;
  // What the import writes, when its destination is known before the scan: not taken.
  DestinationArea Area;
  // Also takes RAW, HEIC and video files (IsRawHeicOrVideoFile) as pictures, and the sidecar
  // files (IsSidecarFile) of a picture or video in the same folder as its Sidecars. Sidecars
  // without one are other files.
  bool IncludeRawVideo = false;
  // Reads each picture's Exif capture time (ImportPicture::TakenNs), which files copied from a
  // phone or a laptop keep while their file times tell when they were copied; HEIC pictures
  // included. RAW, video and sidecar files, and pictures without the time, keep their file times.
  bool GroupByTaken = false;
};

// What the scan of a source found.
struct ImportScan {
  ImportList Pictures = {}; // in scan order (depth first) until SortImportList
  // Every other plain file: what an import leaves on the source. System entries (IsSystemEntry)
  // are not included; AppleDouble files and the pictures in trash and system folders
  // (IsSystemOrTrashFile) are.
  std::vector<std::string> OtherFiles = {};
  // The folders (the scanned folder itself included) that could not be listed, in scan order:
  // each is an error of the import. The scan goes on past them with everything that can be read.
  std::vector<UnreadableFolder> UnreadableFolders = {};

  // Drops what lies in `area`: for a scan made before the destination was chosen.
  void LeaveOut(const DestinationArea &area);
};

// Every picture under `folder`, depth first (with IncludeRawVideo also every RAW, HEIC and video
// file), and what else the scan found; links to folders are not followed.
ImportScan ScanFolder(const std::string &folder, const ScanOptions &options);
ImportScan ScanFolder(const std::string &folder, const std::function<void()> &onFound = {});

// True when path `a` comes before `b` in a file manager's order: folder names first, one level
// at a time, each compared by NaturalLess.
bool NaturalPathLess(std::string_view a, std::string_view b);

// The moment a picture was taken, in seconds since the epoch: its Exif time (TakenNs) where the
// scan read one, else its last modification at the 2-second precision of its Time, from
// ModifiedNs, or for a list of local times alone from Time with the zone's rules in force at that
// time. Order and groups follow it, not the local clock,
// which repeats an hour when daylight-saving time ends and skips one when it begins.
std::int64_t MomentOf(const ImportPicture &picture);

// Ascending by MomentOf; equal moments in NaturalPathLess order of their paths.
void SortImportList(ImportList &list);

// The Start button's destination check: the field text with a separator appended unless it ends
// in one; refused (nullopt) unless it is an absolute path that exists as a folder after creating
// it with its parents. The text is used as typed (not trimmed).
std::optional<std::string> PrepareDestination(const std::string &fieldText);

} // namespace lumora

// The import wizard's scan of a source folder, the sort of its findings by time, and the check
// of the destination typed by the user.
#include "import/import_scan.h"

#include "codecs/exif_in_file.h"

#include "common/errors.h"
#include "common/file_system.h"
#include "common/natural_order.h"
#include "common/paths.h"
#include "common/picture_file.h"
#include "import/camera_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <unordered_map>

namespace lumora {
namespace {

// Files and folders that cameras, Windows and macOS keep on a medium for their own use. Nobody
// misses them when the card is formatted, so they are not reported as left behind.
constexpr std::array<std::string_view, 9> kSystemEntries = {
    "Thumbs.db",       "ehthumbs.db", ".DS_Store", "desktop.ini",     "System Volume Information",
    ".Spotlight-V100", ".fseventsd",  ".Trashes",  ".TemporaryItems",
};

constexpr std::array<std::string_view, 7> kTrashAndSystemFolders = {
    ".Trashes",        ".Trash",     "$RECYCLE.BIN", "System Volume Information",
    ".Spotlight-V100", ".fseventsd", ".thumbnails",
};

// The path up to its first separator.
std::string_view FirstPart(std::string_view path) {
  const auto end = std::find_if(path.begin(), path.end(), IsPathSeparator);
  return path.substr(0, static_cast<std::size_t>(end - path.begin()));
}

struct ScanContext {
  const ScanOptions &options;
  const DestinationArea &area;
  ImportScan found = {};
};

// The entry the scan makes for a file: its time rounded to the DOS time's even second, but not
// clamped into its years (a camera whose clock was reset writes 1970, and such pictures must
// still sort and group by their moment). Nothing when the file is gone since the listing.
std::optional<ImportPicture> Found(const std::string &path) {
  const std::optional<std::int64_t> mtime = ModificationTimeNs(path);
  if (!mtime) {
    return std::nullopt;
  }
  return ImportPicture{path, ToLocal(ToDosPrecisionNs(*mtime)), *mtime};
}

// Gives each sidecar file of a folder to the picture it belongs to among the folder's pictures
// (`pictures`, places in the list): the one whose whole name is the sidecar's stem
// ("IMG_0001.CR2.xmp"), else one of the same stem, a RAW, HEIC or video file before a JPEG
// (IMG_0001.XMP describes IMG_0001.CR2, not IMG_0001.JPG). The others are other files.
void PairSidecars(const std::vector<std::string> &sidecars,
                  const std::vector<std::size_t> &pictures, ScanContext &scan, bool countOthers) {
  ImportList &list = scan.found.Pictures;
  if (sidecars.empty()) {
    return;
  }
  std::unordered_map<std::string, std::size_t> byName;
  std::unordered_map<std::string, std::size_t> byStem;
  for (const std::size_t at : pictures) {
    const std::string &path = list[at].Path;
    byName.emplace(UpperAscii(FileNamePart(path)), at);
    const auto [it, added] = byStem.emplace(SidecarStem(path), at);
    if (!added && IsPictureFile(list[it->second].Path) && !IsPictureFile(path)) {
      it->second = at;
    }
  }
  for (const std::string &path : sidecars) {
    const std::string stem = SidecarStem(path);
    const auto named = byName.find(stem);
    const auto sameStem = byStem.find(stem);
    if (named == byName.end() && sameStem == byStem.end()) {
      if (countOthers) {
        scan.found.OtherFiles.push_back(path);
      }
      continue;
    }
    const std::size_t owner = named != byName.end() ? named->second : sameStem->second;
    if (std::optional<ImportPicture> sidecar = Found(path)) {
      list[owner].Sidecars.push_back(std::move(*sidecar));
    }
  }
}

bool TakesAsPicture(const ScanContext &scan, const std::string &name) {
  return IsPictureFile(name) || (scan.options.IncludeRawVideo && IsRawHeicOrVideoFile(name));
}

// The pictures in a trash or system folder are left on the source, and named as left there; the
// folder is only listed for them. A part that cannot be listed is passed over: nothing in it is
// imported either way.
void LeaveFolder(const std::string &folder, ScanContext &scan) {
  const std::string prefix = AppendSeparator(folder);
  for (const DirEntry &entry : ListFolderOrNothing(prefix)) {
    if (entry.isFolder && !entry.isSymlink) {
      LeaveFolder(prefix + entry.name, scan);
    } else if (entry.isFile && TakesAsPicture(scan, entry.name)) {
      scan.found.OtherFiles.push_back(prefix + entry.name);
    }
  }
}

// The files of one folder as the scan lists them: its pictures (by their places in the list) and
// its sidecar files, which are paired with them once the whole folder is known.
struct FolderFiles {
  std::vector<std::size_t> pictures;
  std::vector<std::string> sidecars;
};

// One plain file of a folder (or a link to one): a picture, a sidecar or another file.
void TakeFile(const DirEntry &entry, const std::string &path, ScanContext &scan, bool countOthers,
              FolderFiles &files) {
  const bool rawVideo = scan.options.IncludeRawVideo;
  if (TakesAsPicture(scan, entry.name) && IsAppleDoubleFile(path)) {
    // macOS's data about a picture, not a picture: it stays, named as left on the source.
    scan.found.OtherFiles.push_back(path);
    return;
  }
  if (!TakesAsPicture(scan, entry.name)) {
    if (rawVideo && IsSidecarFile(entry.name)) {
      files.sidecars.push_back(path);
    } else if (countOthers && !IsSystemEntry(entry.name)) {
      scan.found.OtherFiles.push_back(path);
    }
    return;
  }
  std::optional<ImportPicture> picture = Found(path);
  if (!picture) {
    return; // gone since the listing
  }
  if (scan.options.GroupByTaken && (IsPictureFile(entry.name) || IsHeifFile(entry.name))) {
    auto facts = std::make_shared<const ExifFacts>(ReadExifFacts(path));
    if (facts->taken) {
      picture->TakenNs = TakenMomentNs(*facts->taken);
    }
    picture->Facts = std::move(facts);
  }
  scan.found.Pictures.push_back(std::move(*picture));
  if (rawVideo) {
    files.pictures.push_back(scan.found.Pictures.size() - 1);
  }
  if (scan.options.OnFound) {
    scan.options.OnFound();
  }
}

void ScanInto(const std::string &folder, ScanContext &scan, bool countOthers) {
  const std::string prefix = AppendSeparator(folder);
  std::vector<DirEntry> entries;
  try {
    entries = ListFolder(prefix);
  } catch (const LumoraError &e) {
    // Access denied, a path too long, an I/O error: the pictures in it would stay on the card
    // unnoticed, so the folder is reported; the scan goes on with what it can read.
    scan.found.UnreadableFolders.push_back({prefix, e.Reason()});
    return;
  }
  FolderFiles files;
  for (const DirEntry &entry : entries) {
    const std::string path = prefix + entry.name;
    if (!entry.isFolder) {
      // Only plain files (or links to them): a device or pipe with a picture's name cannot be
      // copied.
      if (entry.isFile) {
        TakeFile(entry, path, scan, countOthers, files);
      }
      continue;
    }
    // Links to folders are not followed: a link back up the tree would never end, and the
    // pictures behind a link are found under their real folder when that is inside the source.
    if (entry.isSymlink || scan.area.Holds(path)) {
      continue;
    }
    if (IsTrashOrSystemFolder(entry.name)) {
      LeaveFolder(path, scan);
    } else {
      ScanInto(path, scan, countOthers && !IsSystemEntry(entry.name));
    }
  }
  PairSidecars(files.sidecars, files.pictures, scan, countOthers);
}

template <typename Entry, typename PathOf>
void DropFrom(std::vector<Entry> &entries, const DestinationArea &area, PathOf pathOf) {
  std::erase_if(entries, [&](const Entry &e) { return area.Holds(pathOf(e)); });
}

} // namespace

bool IsSystemEntry(const std::string &name) {
  const std::string upper = UpperAscii(name);
  return std::any_of(kSystemEntries.begin(), kSystemEntries.end(),
                     [&](std::string_view entry) { return UpperAscii(entry) == upper; });
}

bool IsTrashOrSystemFolder(const std::string &name) {
  const std::string upper = UpperAscii(name);
  return upper.rfind(".TRASH-", 0) == 0 ||
         std::any_of(kTrashAndSystemFolders.begin(), kTrashAndSystemFolders.end(),
                     [&](std::string_view folder) { return UpperAscii(folder) == upper; });
}

bool IsSystemOrTrashFile(const std::string &path, const std::string &source) {
  if (FileNamePart(path).rfind("._", 0) == 0) {
    return true;
  }
  const std::string from = AppendSeparator(source);
  std::string_view rest = path;
  if (rest.substr(0, from.size()) == from) {
    rest.remove_prefix(from.size());
  }
  // Each folder of the path below the source; the file's own name is not one.
  while (true) {
    const std::string_view part = FirstPart(rest);
    if (part.size() == rest.size()) {
      return false;
    }
    if (IsTrashOrSystemFolder(std::string(part))) {
      return true;
    }
    rest.remove_prefix(part.size() + 1);
  }
}

ImportScan ScanFolder(const std::string &folder, const ScanOptions &options) {
  ScanContext scan{options, options.Area};
  ScanInto(folder, scan, true);
  return std::move(scan.found);
}

ImportScan ScanFolder(const std::string &folder, const std::function<void()> &onFound) {
  ScanOptions options;
  options.OnFound = onFound;
  return ScanFolder(folder, options);
}

void ImportScan::LeaveOut(const DestinationArea &area) {
  DropFrom(Pictures, area, [](const ImportPicture &p) -> const std::string & { return p.Path; });
  DropFrom(OtherFiles, area, [](const std::string &p) -> const std::string & { return p; });
  DropFrom(UnreadableFolders, area,
           [](const UnreadableFolder &f) -> const std::string & { return f.Path; });
}

bool NaturalPathLess(std::string_view a, std::string_view b) {
  // Folder by folder, each name as a file manager orders it ("100CAM" before "101CAM").
  while (!a.empty() && !b.empty()) {
    const std::string_view partA = FirstPart(a);
    const std::string_view partB = FirstPart(b);
    if (NaturalLess(partA, partB)) {
      return true;
    }
    if (NaturalLess(partB, partA)) {
      return false;
    }
    a.remove_prefix(std::min(a.size(), partA.size() + 1));
    b.remove_prefix(std::min(b.size(), partB.size() + 1));
  }
  return a.empty() && !b.empty();
}

std::int64_t MomentOf(const ImportPicture &picture) {
  if (picture.TakenNs) {
    return *picture.TakenNs / 1'000'000'000;
  }
  // Both give whole seconds.
  const std::int64_t ns =
      picture.ModifiedNs ? ToDosPrecisionNs(*picture.ModifiedNs) : FromLocal(picture.Time);
  return ns / 1'000'000'000;
}

void SortImportList(ImportList &list) {
  // Pictures of one moment (a burst, or a camera that writes whole seconds) are taken in the
  // order a file manager shows them, the conversion's order, rather than in the listing's.
  std::vector<std::pair<std::int64_t, std::size_t>> order;
  order.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    order.emplace_back(MomentOf(list[i]), i);
  }
  std::stable_sort(order.begin(), order.end(), [&list](const auto &a, const auto &b) {
    return a.first != b.first ? a.first < b.first
                              : NaturalPathLess(list[a.second].Path, list[b.second].Path);
  });
  ImportList sorted;
  sorted.reserve(list.size());
  for (const auto &[moment, at] : order) {
    sorted.push_back(std::move(list[at]));
  }
  list = std::move(sorted);
}

std::optional<std::string> PrepareDestination(const std::string &fieldText) {
  // Empty fields and relative paths are refused (and on Windows network paths as well).
  if (!IsAbsolutePath(fieldText)) {
    return std::nullopt;
  }
  std::string destination = AppendSeparator(fieldText);
  if (!CreateFolders(destination) || !FolderExists(destination)) {
    return std::nullopt;
  }
  return destination;
}

} // namespace lumora

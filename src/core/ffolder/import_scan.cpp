// The import wizard's scan of a source folder, the sort of its findings by time, and the check
// of the destination typed by the user.
#include "ffolder/import_scan.h"

#include "common/errors.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "common/picture_file.h"

#include <algorithm>

namespace lumora {

void ScanFolder(const std::string &folder, ImportList &list, const std::function<void()> &onFound) {
  const std::string prefix = AppendSeparator(folder);
  std::vector<DirEntry> entries;
  try {
    entries = ListFolder(prefix);
  } catch (const LumoraError &) {
    return; // a folder that cannot be listed (access denied, vanished) is skipped silently
  }
  for (const DirEntry &entry : entries) {
    if (entry.isFolder) {
      // Links to folders are not followed: a link back up the tree would never end, and the
      // pictures behind a link are found under their real folder when that is inside the source.
      if (!entry.isSymlink) {
        ScanFolder(prefix + entry.name, list, onFound);
      }
      continue;
    }
    // Only plain files (or links to them): a device or pipe with a picture's name cannot be copied.
    if (!entry.isFile || !IsPictureFile(entry.name)) {
      continue;
    }
    const std::string path = prefix + entry.name;
    const std::optional<std::int64_t> mtime = ModificationTimeNs(path);
    if (!mtime) {
      continue; // gone since the listing
    }
    list.push_back({path, ToDosPrecision(ToLocal(*mtime))});
    if (onFound) {
      onFound();
    }
  }
}

void SortImportList(ImportList &list) {
  std::stable_sort(list.begin(), list.end(), [](const ImportPicture &a, const ImportPicture &b) {
    return LocalSeconds(a.Time) < LocalSeconds(b.Time);
  });
}

std::optional<std::string> PrepareDestination(const std::string &fieldText) {
#ifdef _WIN32
  // A drive-letter path only: "C:" or longer; empty fields and network paths are refused.
  const bool absolute = fieldText.size() >= 2 && fieldText[1] == ':';
#else
  const bool absolute = !fieldText.empty() && fieldText.front() == '/';
#endif
  if (!absolute) {
    return std::nullopt;
  }
  std::string destination = AppendSeparator(fieldText);
  if (!CreateFolders(destination) || !FolderExists(destination)) {
    return std::nullopt;
  }
  return destination;
}

} // namespace lumora

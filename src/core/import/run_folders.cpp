// The folders of an import run (see the header).
#include "import/run_folders.h"

#include "common/display_text.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "import/picture_copy.h"

#include <cstdio>

namespace lumora {
namespace {

constexpr int kMaxRunFolderNumber = 9999;

// Trims the folder for the message in PrepareImport: "/media/card//" becomes "/media/card", while
// "/" and a drive's root keep their separator, as they would name something else without it.
std::string FolderWithoutSeparator(std::string folder) {
  while (folder.size() > 1 && IsPathSeparator(folder.back()) && !IsDriveRoot(folder)) {
    folder.pop_back();
  }
  return folder;
}

} // namespace

std::string RunFolderName(const LocalDateTime &start) {
  char text[64];
  // Zero-padded fields from year to second make the names sort by start time.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d-%02d-%02d", start.year, start.month,
                start.day, start.hour, start.minute, start.second);
  return text;
}

std::optional<std::string> PrepareImport(const std::string &source, const std::string &destination,
                                         RunLock &lock) {
  const std::optional<std::string> realSource = RealPath(source);
  const std::optional<std::string> realDestination = RealPath(destination);
  if (realSource && realDestination) {
    const std::string from = PathComparisonKey(*realSource);
    const std::string to = PathComparisonKey(*realDestination);
    // Holds for equal paths too, hence the two wordings below. Only this direction is refused: a
    // source inside the destination passes.
    if (LiesWithin(to, from)) {
      return "Cannot import into \"" + DisplayText(FolderWithoutSeparator(destination)) +
             "\": it is " +
             (to == from
                  ? "the source folder itself"
                  : "\"" + DisplayText(*realDestination) + "\", inside the source folder \"" +
                        DisplayText(*realSource) + "\"") +
             ". Choose a destination outside the source.";
    }
  }
  // Only InUse refuses the import; any other result of Add lets it go on.
  if (lock.Add(source, LockUse::Exclusive) == LockResult::InUse) {
    return InUseText(source);
  }
  if (lock.Add(destination, LockUse::Shared) == LockResult::InUse) {
    return InUseText(destination);
  }
  return std::nullopt;
}

std::optional<std::string> MakeRunFolder(const std::string &destination, const std::string &name) {
  if (!CreateFolders(destination)) {
    return std::nullopt;
  }
  for (int n = 1; n <= kMaxRunFolderNumber; ++n) {
    // Plain concatenation, so `destination` must end in a separator. NumberedName puts the number
    // before an extension; the names of RunFolderName have no dot, so " (2)" comes last.
    const std::string path = destination + NumberedName(name, n);
    const FolderCreation made = CreateFolder(path);
    if (made == FolderCreation::Created) {
      return AppendSeparator(path);
    }
    // Only a taken name is worth another number; after any other failure the loop ends.
    if (made == FolderCreation::Failed) {
      break;
    }
  }
  return std::nullopt;
}

void CleanSourceFolders(const ImportList &list, const std::string &chosenFolder) {
  const std::string current = CurrentFolder();
  const std::string chosen = PathComparisonKey(NormalizePath(chosenFolder, current));
  // A folder comes up once for each of its pictures; once it is removed, FolderExists skips the
  // repeats.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    std::string folder = FolderPart(it->Path);
    // The file-system root "/" is trimmed to nothing here, which the empty test below catches.
    while (!folder.empty() && IsPathSeparator(folder.back())) {
      folder.pop_back();
    }
    if (folder.empty() || IsDriveRoot(folder) || !FolderExists(folder)) {
      continue; // the file-system root and a drive's root are never removed
    }
    // Must go before the removal, which a leftover "Thumbs.db" would prevent. The chosen folder
    // loses its own as well.
    DeleteFile(folder + kPathSeparator + "Thumbs.db");
    if (PathComparisonKey(NormalizePath(folder, current)) != chosen) {
      RemoveEmptyFolder(folder); // fails, as intended, while anything is left in it
    }
  }
}

} // namespace lumora

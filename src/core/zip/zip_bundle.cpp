// WriteZip: bundles the plain *.jpg files of the output folder into "Lumora.zip", written under a
// temporary name and renamed into place, so a failure never leaves a broken archive behind.
#include "zip/zip_bundle.h"

#include "common/display_text.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "zip/zip_writer.h"

#include <exception>

namespace lumora {

namespace {

// The mask "*.jpg" with letters compared without regard to case.
bool MatchesJpgMask(const std::string &name) {
  return name.size() >= 4 && UpperAscii(name.substr(name.size() - 4)) == ".JPG";
}

} // namespace

void WriteZip(const std::string &outputFolder, ProgressLog &log) {
  log.AddLine("Creating ZIP archive");
  try {
    const std::string archivePath = outputFolder + "Lumora.zip";
    // A failed deletion is ignored: the finished archive replaces the old file by renaming, and
    // when even that fails the rename reports it; the old archive is never added to.
    DeleteFile(archivePath);
    OutputFile archive(archivePath);
    ZipWriter zip(archive.Descriptor(), archivePath);
    const std::string tempName = FileNamePart(archive.TemporaryPath());
    for (const DirEntry &entry : ListFolder(outputFolder)) {
      // Plain files only: no hidden files, folders or links (a link may point anywhere).
      if (!entry.isFile || entry.isFolder || entry.isSymlink || entry.isHidden ||
          entry.name == tempName || entry.name == "Lumora.zip" || !MatchesJpgMask(entry.name)) {
        continue;
      }
      zip.AddFile(outputFolder + entry.name, entry.name);
    }
    zip.Finish();
    archive.Commit(true);
  } catch (const std::exception &e) {
    log.AddLine("Zip error: " + DisplayText(e.what()));
  } catch (...) {
    log.AddLine("Zip error: unknown failure");
  }
}

} // namespace lumora

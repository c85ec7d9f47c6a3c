// WriteZip: bundles the plain *.jpg files of the output folder, hidden ones included, into
// "Lumora.zip", written under a temporary name and renamed into place, so a failure never leaves
// a broken archive behind.
#include "zip/zip_bundle.h"

#include "common/checksum_list.h"
#include "common/display_text.h"
#include "common/file_system.h"
#include "common/name_key.h"
#include "common/natural_order.h"
#include "common/paths.h"
#include "zip/zip_writer.h"

#include <algorithm>
#include <exception>
#include <set>
#include <vector>

namespace lumora {

namespace {

// The mask "*.jpg" with letters compared without regard to case.
bool MatchesJpgMask(const std::string &name) {
  return name.size() >= 4 && UpperAscii(name.substr(name.size() - 4)) == ".JPG";
}

// The names of the files that go into the archive, in the order a file manager shows them.
std::vector<std::string> ArchivedNames(const std::string &outputFolder,
                                       const std::string &tempName) {
  std::vector<std::string> names;
  for (const DirEntry &entry : ListFolder(outputFolder)) {
    // Plain files only: no folders or links (a link may point anywhere). A hidden name is an
    // output like any other (a source ".hidden.jpg", a rename to ".trip"); the engine's own
    // temporaries (".<name>.lumora-<process>-<n>.tmp", this archive's among them) never match
    // the mask.
    if (!entry.isFile || entry.isFolder || entry.isSymlink || entry.name == tempName ||
        entry.name == "Lumora.zip" || !MatchesJpgMask(entry.name)) {
      continue;
    }
    names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string &a, const std::string &b) { return NaturalLess(a, b); });
  return names;
}

// Entry names for the files: "/" is the only separator of the format, and extractors on Windows
// take "\" for one too, so a "\" that is part of a Linux file name is written as "_". Names that
// are one name where the archive is unpacked (case or normalisation twins: "Été.jpg" and
// "été.jpg" on Windows, macOS or an exFAT stick, see NameKey) must not replace each other there:
// the later one gets " (2)", " (3)" ... before the extension, as does a "_" name that meets
// another file's name.
std::vector<std::string> EntryNames(const std::vector<std::string> &names) {
  std::set<std::string> used;
  for (const std::string &name : names) {
    if (name.find('\\') == std::string::npos) {
      used.insert(NameKey(name));
    }
  }
  std::set<std::string> taken; // the keys of the entries named so far
  std::vector<std::string> entries;
  for (const std::string &name : names) {
    std::string entry = name;
    std::replace(entry.begin(), entry.end(), '\\', '_');
    const std::string stem = WithoutExtension(entry);
    const std::string extension = ExtensionOf(entry);
    // A name made here also keeps clear of the names of the files still to come.
    const auto free = [&](const std::string &candidate) {
      const std::string key = NameKey(candidate);
      return taken.count(key) == 0 && (candidate == name || used.count(key) == 0);
    };
    for (int n = 2; !free(entry); ++n) {
      entry = stem + " (" + std::to_string(n) + ")" + extension;
    }
    taken.insert(NameKey(entry));
    entries.push_back(entry);
  }
  return entries;
}

} // namespace

std::optional<WrittenFile> WriteZip(const std::string &outputFolder, ProgressLog &log,
                                    bool keepDigest) {
  log.AddLine("Creating ZIP archive");
  try {
    const std::string archivePath = outputFolder + "Lumora.zip";
    // A failed deletion is ignored: the finished archive replaces the old file by renaming, and
    // when even that fails the rename reports it; the old archive is never added to.
    DeleteFile(archivePath);
    OutputFile archive(archivePath);
    ZipWriter zip(archive.File(), archivePath);
    const std::vector<std::string> names =
        ArchivedNames(outputFolder, FileNamePart(archive.TemporaryPath()));
    const std::vector<std::string> entries = EntryNames(names);
    for (std::size_t i = 0; i < names.size(); ++i) {
      zip.AddFile(outputFolder + names[i], entries[i]);
    }
    zip.Finish();
    // The writer goes back to complete each entry's header: the digest is taken from the finished
    // file, before it is put under its name.
    std::optional<Sha256Digest> digest;
    if (keepDigest) {
      digest = FileDigest(archive.TemporaryPath());
      if (!digest) {
        throw LumoraError("Cannot read " + archivePath +
                          " back for its checksum: " + LastErrorText());
      }
    }
    WrittenFile written = archive.Commit(true);
    written.digest = digest;
    return written;
  } catch (const std::exception &e) {
    log.AddLine("Zip error: " + DisplayText(e.what()));
  } catch (...) {
    log.AddLine("Zip error: unknown failure");
  }
  return std::nullopt;
}

} // namespace lumora

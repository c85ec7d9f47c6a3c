// Writing the checksum list (see the header).
#include "common/checksum_list.h"

#include "common/display_text.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/output_step.h"

namespace lumora {

// Hashes files and writes the results as a list that sha256sum can check. FileDigest reads in
// pieces of 1 MiB and takes a short read as the end, so an empty file gets the digest of no bytes
// and a file of exactly 1 MiB needs a second read of zero bytes. ChecksumLine formats one entry,
// WriteChecksumList joins the lines into one file, and WriteChecksumListStep wraps that for the
// log.
std::optional<Sha256Digest> FileDigest(const std::string &path) {
  UniqueFile file = OpenForReading(path);
  if (!file.Valid()) {
    return std::nullopt;
  }
  Sha256 hash;
  std::vector<unsigned char> buffer(std::size_t{1} << 20);
  for (;;) {
    const std::optional<std::size_t> n = file.ReadFully(buffer.data(), buffer.size());
    if (!n) {
      return std::nullopt;
    }
    hash.Update(buffer.data(), *n);
    if (*n < buffer.size()) {
      return hash.Finish();
    }
  }
}

std::string ChecksumLine(const ChecksumEntry &entry) {
  // The leading backslash tells sha256sum to undo the escapes, so it must appear exactly when the
  // loop below replaces something.
  const bool escaped = entry.name.find_first_of("\n\\") != std::string::npos;
  std::string line = escaped ? "\\" : "";
  line += HexDigits(entry.digest);
  line += "  ";
  for (const char c : entry.name) {
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\\') {
      line += "\\\\";
    } else {
      line += c;
    }
  }
  line += '\n';
  return line;
}

void WriteChecksumList(const std::string &folder, const std::vector<ChecksumEntry> &entries,
                       const char *name) {
  std::string text;
  for (const ChecksumEntry &entry : entries) {
    text += ChecksumLine(entry);
  }
  // The text is complete before the output is opened. `folder` and `name` are joined as they are,
  // so the separator must already be there.
  OutputFile file(folder + name);
  file.Write(text.data(), text.size());
  file.Commit(true);
}

std::optional<std::string> WriteChecksumListStep(const std::string &folder,
                                                 const std::vector<ChecksumEntry> &entries,
                                                 ProgressLog &log, const char *name) {
  return OutputStep(log, std::string("Checksums: ") + name,
                    "Checksum error: ", [&] { WriteChecksumList(folder, entries, name); });
}

} // namespace lumora

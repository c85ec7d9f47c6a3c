// Archives as independent readers see them: Python's zipfile (entries, local headers, contents),
// unzip -t, zipinfo -v and 7z t.
#pragma once

#include "support/shell.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace lumora::testing {

// The name goes into the shell line unquoted, so it must be a plain program name. "command -v"
// exits 0 only when the shell can resolve it; a shell that did not exit normally gives -1, which
// also counts as absent.
inline bool HaveProgram(const std::string &name) {
  return CaptureShell("command -v " + name, StandardError::Merged).exitCode == 0;
}

// One entry: the central directory as zipfile reads it, and the raw local header fields.
struct ZipEntryInfo {
  std::string name;
  // The -1 defaults cannot come from a header field, so a number that no reader filled in stands
  // out in a failed expectation.
  int method = -1;
  int flags = -1;
  int versionNeeded = -1;
  int createSystem = -1;
  int createVersion = -1;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  std::uint64_t compressedSize = 0;
  // Neither reader pads the parts with zeros, so 1 January 2025, 12:30:10 is "2025-1-1-12-30-10".
  std::string dateTime; // Y-M-D-h-m-s
  std::uint32_t externalAttributes = 0;
  int extraLength = -1; // central extra field
  int commentLength = -1;
  // It is "0" when the contents differ and "-" when the caller named no folder to compare with.
  std::string sameAsFile; // "1" when the content equals the file in the folder
  int localVersionNeeded = -1;
  int localFlags = -1;
  int localMethod = -1;
  // The date is in the high 16 bits and the time in the low 16, as DateTimeText takes them.
  std::uint32_t localDosDateTime = 0;
  std::uint32_t localCrc = 0;
  std::uint32_t localCompressedSize = 0;
  std::uint32_t localSize = 0;
  int localExtraLength = -1;
  std::string localNameMatches;
};

// A default report is a failed one: the readers set read last, so after an early stop it stays
// false and output holds the reason.
struct ZipReport {
  bool read = false; // zipfile opened the archive and read every entry
  std::string output;
  std::vector<ZipEntryInfo> entries;
  std::string testzip;   // "None" when every CRC checks
  // Only the Python reader sets this; InspectInProcess leaves it false.
  bool zip64End = false; // Zip64 end record and locator in place before the end record

  // The order is that of the central directory, which lets a test check the order of entries as
  // well as their names.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto &e : entries) {
      names.push_back(e.name);
    }
    return names;
  }
};

// Prints one tab-separated line of 24 fields per entry, starting with "E", then a TESTZIP and a
// ZIP64 line. InspectWithPython reads the fields by position, so a change here needs the same
// change there. The Zip64 locator is 20 bytes and the end record 22, hence the look 42 bytes
// before the end, which assumes an archive without a comment. The raw string leaves "\t" and "\n"
// for Python to interpret.
inline const char *kInspectScript = R"PY(
import os, struct, sys, zipfile
path, folder = sys.argv[1], sys.argv[2]
data = open(path, 'rb').read()
out = sys.stdout.buffer
with zipfile.ZipFile(path) as z:
    for i in z.infolist():
        o = i.header_offset
        lh = struct.unpack('<IHHHHHIIIHH', data[o:o + 30])
        raw = data[o + 30:o + 30 + lh[9]]
        name_ok = lh[0] == 0x04034b50 and raw.decode(
            'utf-8' if lh[2] & 0x800 else 'cp437') == i.orig_filename
        content = z.read(i)
        same = '-'
        if folder:
            with open(os.path.join(folder, i.filename), 'rb') as f:
                same = '1' if f.read() == content else '0'
        fields = ['E', i.filename, i.compress_type, i.flag_bits, i.extract_version,
                  i.create_system, i.create_version, i.CRC, i.file_size, i.compress_size,
                  '-'.join(map(str, i.date_time)), i.external_attr, len(i.extra), len(i.comment),
                  same, lh[1], lh[2], lh[3], (lh[5] << 16) | lh[4], lh[6], lh[7], lh[8], lh[10],
                  int(name_ok)]
        out.write(('\t'.join(map(str, fields)) + '\n').encode('utf-8'))
    out.write(('TESTZIP\t%s\n' % z.testzip()).encode())
z64 = len(data) >= 42 and data[-42:-38] == b'PK\x06\x07'
if z64:
    rec = struct.unpack('<Q', data[-34:-26])[0]
    z64 = data[rec:rec + 4] == b'PK\x06\x06'
out.write(('ZIP64\t%d\n' % z64).encode())
)PY";

inline ZipReport InspectWithPython(const std::string &archive, const std::string &folder = "") {
  // Static, so one folder serves all calls and is removed when the process ends; the script is
  // written anew on each call.
  static TempFolder scriptFolder;
  const std::string script = scriptFolder / "inspect.py";
  WriteBytes(script, kInspectScript);
  // An empty folder is still quoted into an argument of its own, so sys.argv[2] exists and the
  // script skips the comparison. Merging standard error puts a Python traceback into
  // report.output, where a failed test can show it.
  const ShellResult run = CaptureShell("python3 " + ShellQuote(script) + " " + ShellQuote(archive) +
                                           " " + ShellQuote(folder),
                                       StandardError::Merged);
  ZipReport report;
  report.output = run.output;
  std::istringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) {
      f.push_back(field);
    }
    // The exact field count keeps traceback lines and other stray output from being parsed as
    // entries. It also means that an entry name must hold no tab or line break.
    if (f.size() == 24 && f[0] == "E") {
      ZipEntryInfo e;
      e.name = f[1];
      e.method = std::stoi(f[2]);
      e.flags = std::stoi(f[3]);
      e.versionNeeded = std::stoi(f[4]);
      e.createSystem = std::stoi(f[5]);
      e.createVersion = std::stoi(f[6]);
      // A CRC can use all 32 bits, and std::stoi would throw on values above 2147483647.
      e.crc = static_cast<std::uint32_t>(std::stoul(f[7]));
      e.size = std::stoull(f[8]);
      e.compressedSize = std::stoull(f[9]);
      e.dateTime = f[10];
      e.externalAttributes = static_cast<std::uint32_t>(std::stoul(f[11]));
      e.extraLength = std::stoi(f[12]);
      e.commentLength = std::stoi(f[13]);
      e.sameAsFile = f[14];
      e.localVersionNeeded = std::stoi(f[15]);
      e.localFlags = std::stoi(f[16]);
      e.localMethod = std::stoi(f[17]);
      e.localDosDateTime = static_cast<std::uint32_t>(std::stoul(f[18]));
      e.localCrc = static_cast<std::uint32_t>(std::stoul(f[19]));
      e.localCompressedSize = static_cast<std::uint32_t>(std::stoul(f[20]));
      e.localSize = static_cast<std::uint32_t>(std::stoul(f[21]));
      e.localExtraLength = std::stoi(f[22]);
      e.localNameMatches = f[23];
      report.entries.push_back(e);
    } else if (f.size() == 2 && f[0] == "TESTZIP") {
      report.testzip = f[1];
    } else if (f.size() == 2 && f[0] == "ZIP64") {
      report.zip64End = f[1] == "1";
    }
  }
  // zipfile raises an error when an entry's CRC is wrong, which ends the script before its TESTZIP
  // line. Both conditions then fail, and entries may hold only those printed before the error.
  report.read = run.exitCode == 0 && !report.testzip.empty();
  return report;
}

namespace zip_reading {

// Reads a little-endian number of up to 4 bytes, from its last byte down: 50 4B 01 02 gives
// 0x02014b50. There is no bounds check, so the caller must first make sure that the bytes exist.
inline std::uint32_t Le(const std::string &data, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// Unpacks the DOS format: years count from 1980 and seconds are stored halved. For 0x5A2163C5 the
// date half 0x5A21 gives 45, 1 and 1, the time half 0x63C5 gives 12, 30 and 5, and the text is
// "2025-1-1-12-30-10".
inline std::string DateTimeText(std::uint32_t dos) {
  const std::uint32_t date = dos >> 16;
  const std::uint32_t time = dos & 0xFFFF;
  return std::to_string(1980 + (date >> 9)) + "-" + std::to_string((date >> 5) & 15) + "-" +
         std::to_string(date & 31) + "-" + std::to_string(time >> 11) + "-" +
         std::to_string((time >> 5) & 63) + "-" + std::to_string((time & 31) * 2);
}

// The content of a stored or deflated entry; false when it cannot be read whole.
inline bool Extract(const std::string &data, std::size_t at, const ZipEntryInfo &e,
                    std::string &out) {
  if (at + e.compressedSize > data.size()) {
    return false;
  }
  // A stored entry is copied by its compressed size; a wrong length or content is left for the
  // caller's CRC check to find.
  if (e.method == 0) {
    out = data.substr(at, e.compressedSize);
    return true;
  }
  // The buffer gets the full stated size up front, so that a single inflate call with Z_FINISH can
  // complete the stream.
  out.assign(e.size, '\0');
  z_stream stream{};
  // The method is tested first, so for an unsupported one no zlib state is created that would need
  // inflateEnd. The negative window size selects raw deflate data, as ZIP entries carry no zlib
  // header.
  if (e.method != 8 || inflateInit2(&stream, -15) != Z_OK) {
    return false;
  }
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data() + at));
  stream.avail_in = static_cast<uInt>(e.compressedSize);
  stream.next_out = reinterpret_cast<Bytef *>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  // Reaching the end of the stream is not enough: data shorter than the stated size ends normally
  // too, and only total_out shows it.
  const bool whole = result == Z_STREAM_END && stream.total_out == e.size;
  inflateEnd(&stream);
  return whole;
}

} // namespace zip_reading

// The same report read in this process from the central directory and the local headers, for
// archives without Zip64 records: the reader on Windows, where Python cannot be started.
inline ZipReport InspectInProcess(const std::string &archive, const std::string &folder = "") {
  using zip_reading::Le;
  ZipReport report;
  const std::string data = ReadBytes(archive);
  // The end record is 22 bytes when the archive has no comment, so it must start exactly there.
  // The size test comes first because the subtraction would wrap around on a shorter file.
  if (data.size() < 22 || Le(data, data.size() - 22, 4) != 0x06054b50) {
    report.output = "no end record (or an archive comment) in " + archive;
    return report;
  }
  const std::size_t end = data.size() - 22;
  const std::uint32_t count = Le(data, end + 10, 2);
  std::size_t at = Le(data, end + 16, 4);
  bool crcsMatch = true;
  for (std::uint32_t n = 0; n < count; ++n) {
    if (at + 46 > data.size() || Le(data, at, 4) != 0x02014b50) {
      report.output = "central record " + std::to_string(n) + " missing";
      return report;
    }
    ZipEntryInfo e;
    const std::uint32_t made = Le(data, at + 4, 2);
    e.createSystem = static_cast<int>(made >> 8);
    e.createVersion = static_cast<int>(made & 0xFF);
    e.versionNeeded = static_cast<int>(Le(data, at + 6, 2));
    e.flags = static_cast<int>(Le(data, at + 8, 2));
    e.method = static_cast<int>(Le(data, at + 10, 2));
    // The record stores the time before the date; they are swapped here to put the date in the
    // high half.
    e.dateTime = zip_reading::DateTimeText((Le(data, at + 14, 2) << 16) | Le(data, at + 12, 2));
    e.crc = Le(data, at + 16, 4);
    e.compressedSize = Le(data, at + 20, 4);
    e.size = Le(data, at + 24, 4);
    const std::size_t nameLength = Le(data, at + 28, 2);
    e.extraLength = static_cast<int>(Le(data, at + 30, 2));
    e.commentLength = static_cast<int>(Le(data, at + 32, 2));
    e.externalAttributes = Le(data, at + 38, 4);
    const std::size_t local = Le(data, at + 42, 4);
    e.name = data.substr(at + 46, nameLength);
    // Moves on to the next central record before the local header is examined; from here on only
    // local is used. A record with a 5-byte name and no extra field or comment takes 46 + 5 = 51
    // bytes.
    at += 46 + nameLength + static_cast<std::size_t>(e.extraLength + e.commentLength);

    if (local + 30 > data.size() || Le(data, local, 4) != 0x04034b50) {
      report.output = "local header of " + e.name + " missing";
      return report;
    }
    e.localVersionNeeded = static_cast<int>(Le(data, local + 4, 2));
    e.localFlags = static_cast<int>(Le(data, local + 6, 2));
    e.localMethod = static_cast<int>(Le(data, local + 8, 2));
    e.localDosDateTime = (Le(data, local + 12, 2) << 16) | Le(data, local + 10, 2);
    e.localCrc = Le(data, local + 14, 4);
    e.localCompressedSize = Le(data, local + 18, 4);
    e.localSize = Le(data, local + 22, 4);
    const std::size_t localNameLength = Le(data, local + 26, 2);
    e.localExtraLength = static_cast<int>(Le(data, local + 28, 2));
    // The comparison covers the whole local name, so a name that is merely a prefix of the other
    // gives "0".
    e.localNameMatches = data.compare(local + 30, localNameLength, e.name) == 0 ? "1" : "0";

    std::string content;
    // The local header's own lengths count here, as its extra field may differ in length from the
    // central one.
    const std::size_t start =
        local + 30 + localNameLength + static_cast<std::size_t>(e.localExtraLength);
    // Extraction goes by the central sizes, so it does not depend on what the local header states.
    // A failure is only noted, and the remaining entries are still reported.
    if (!zip_reading::Extract(data, start, e, content) ||
        crc32(0L, reinterpret_cast<const Bytef *>(content.data()),
              static_cast<uInt>(content.size())) != e.crc) {
      crcsMatch = false;
    }
    e.sameAsFile = folder.empty() ? "-" : ReadBytes(folder + "/" + e.name) == content ? "1" : "0";
    report.entries.push_back(e);
  }
  report.testzip = crcsMatch ? "None" : "a CRC differs";
  // Unlike with the Python reader, read is true here even when a CRC differs, so a test has to
  // check testzip as well.
  report.read = true;
  return report;
}

// The archive's report by Python's zipfile on Linux; by this process on Windows.
inline ZipReport Inspect(const std::string &archive, const std::string &folder = "") {
#ifdef _WIN32
  return InspectInProcess(archive, folder);
#else
  return InspectWithPython(archive, folder);
#endif
}

// unzip -t and, where installed, 7z t accept the archive and every entry.
inline void ExpectToolsAccept(const std::string &archive) {
#ifdef _WIN32
  static_cast<void>(archive); // the Linux readers cannot be started from Windows
  return;
#endif
  const ShellResult unzip = CaptureShell("unzip -t " + ShellQuote(archive), StandardError::Merged);
  EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
  EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;
  // 7z is optional: without it, the verdict of unzip alone decides.
  if (HaveProgram("7z")) {
    const ShellResult sevenZip = CaptureShell("7z t " + ShellQuote(archive), StandardError::Merged);
    EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.output;
    EXPECT_NE(sevenZip.output.find("Everything is Ok"), std::string::npos) << sevenZip.output;
  }
}

// zipinfo -v with runs of blanks folded to one, for matching its "label: value" lines.
inline std::string ZipinfoVerbose(const std::string &archive) {
  const std::string text =
      CaptureShell("zipinfo -v " + ShellQuote(archive), StandardError::Merged).output;
  std::string folded;
  for (const char c : text) {
    // Only spaces are folded and line breaks stay, so "size:    12" becomes "size: 12" and an
    // indented line keeps one leading space.
    if (!(c == ' ' && !folded.empty() && folded.back() == ' ')) {
      folded += c;
    }
  }
  return folded;
}

// Counts without overlap, as each search resumes after the last match: "aa" occurs twice in
// "aaaa". The part must not be empty, or the search would never advance.
inline int CountOccurrences(const std::string &text, const std::string &part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

} // namespace lumora::testing

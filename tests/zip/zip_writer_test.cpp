// The ZIP writer checked by independent readers: method choice, header fields, names, times and
// the Zip64 records (with lowered limits so that small archives need them).
#include "zip/zip_writer.h"

#include "common/errors.h"
#include "common/file_system.h"
#include "common/local_time.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"
#include "zip/zip_readers.h"

#include <gtest/gtest.h>

#include <random>
#include <zlib.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace lumora {
namespace {

using testing::Inspect;
using testing::TempFolder;
using testing::WriteBytes;

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char &c : bytes) {
    c = static_cast<char>(random() & 0xFF);
  }
  return bytes;
}

std::string Text(std::size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    text += "line " + std::to_string(line) + " of a very compressible picture\n";
  }
  text.resize(size);
  return text;
}

// Length of the raw Deflate stream (level 6, 32 KiB window, memLevel 8) of the data.
std::size_t RawDeflateSize(const std::string &data) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef *>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  const std::size_t size = stream.total_out;
  deflateEnd(&stream);
  return size;
}

// Random bytes after a run of 'A's whose length is tuned so that the Deflate stream is exactly
// `excess` bytes longer than the data (a stored block costs 5 bytes more than the data; the run
// shrinks the Huffman-coded form one byte per letter once that is the smaller one).
std::string WithDeflateExcess(long excess) {
  const std::string tail = RandomBytes(2000, 11);
  for (std::size_t run = 0; run < 4000; ++run) {
    const std::string data = std::string(run, 'A') + tail;
    if (static_cast<long>(RawDeflateSize(data)) - static_cast<long>(data.size()) == excess) {
      return data;
    }
  }
  ADD_FAILURE() << "no content found with Deflate excess " << excess;
  return {};
}

class ZipWriterTest : public ::testing::Test {
protected:
  void Write(const std::vector<std::string> &names, ZipLimits limits = {}) {
    OutputFile out(archive);
    {
      ZipWriter zip(out.File(), archive, limits);
      for (const std::string &name : names) {
        zip.AddFile(folder / name, name);
      }
      zip.Finish();
    }
    out.Commit();
  }

  // The file's type and permission bits in the Unix form, and the DOS archive bit.
  std::uint32_t ExternalAttributes(const std::string &name) {
#ifdef _WIN32
    static_cast<void>(name);
    const std::uint32_t mode = 0100644; // a writable plain file, as Windows reports it
#else
    struct stat st {};
    stat((folder / name).c_str(), &st);
    const auto mode = static_cast<std::uint32_t>(st.st_mode);
#endif
    return (mode << 16) | 0x20;
  }

  TempFolder folder;
  std::string archive = folder / "out.zip";
};

struct MethodCase {
  std::string name;
  std::string content;
  int method;
};

TEST_F(ZipWriterTest, DeflatesUnlessLargerAndWritesPlainHeaders) {
  const std::vector<MethodCase> cases = {
      {"text.jpg", Text(300'000), 8},            // several 64 KiB blocks, deflated
      {"noise.jpg", RandomBytes(200'000, 1), 0}, // incompressible: stored
      {"equal.jpg", WithDeflateExcess(0), 8},    // deflated exactly as long: deflated
      {"plus_one.jpg", WithDeflateExcess(1), 0}, // one byte longer: stored
      {"one.jpg", "x", 0},
      {"empty.jpg", "", 0},
      {"Grüße aus Köln.jpg", Text(5000), 8}, // non-ASCII: UTF-8 name, flag bit 11
  };
  std::vector<std::string> names;
  for (const auto &c : cases) {
    WriteBytes(folder / c.name, c.content);
    names.push_back(c.name);
  }
#ifndef _WIN32
  chmod((folder / "text.jpg").c_str(), 0600);
#endif
  Write(names);

  const auto report = Inspect(archive, folder.Path());
  ASSERT_TRUE(report.read) << report.output;
  EXPECT_EQ(report.testzip, "None");
  EXPECT_FALSE(report.zip64End);
  EXPECT_EQ(report.Names(), names);
  for (std::size_t i = 0; i < cases.size() && i < report.entries.size(); ++i) {
    const auto &e = report.entries[i];
    SCOPED_TRACE(e.name);
    const int utf8Flag = cases[i].name == "Grüße aus Köln.jpg" ? 0x800 : 0;
    EXPECT_EQ(e.method, cases[i].method);
    EXPECT_EQ(e.versionNeeded, cases[i].method == 8 ? 20 : 10);
    EXPECT_EQ(e.flags, utf8Flag);
    EXPECT_EQ(e.createSystem, 3);
    EXPECT_EQ(e.createVersion, 20);
    EXPECT_EQ(e.extraLength, 0);
    EXPECT_EQ(e.commentLength, 0);
    EXPECT_EQ(e.externalAttributes, ExternalAttributes(e.name));
    EXPECT_EQ(e.sameAsFile, "1");
    EXPECT_EQ(e.size, cases[i].content.size());
    if (cases[i].method == 0) {
      EXPECT_EQ(e.compressedSize, e.size);
    } else {
      EXPECT_EQ(e.compressedSize, RawDeflateSize(cases[i].content));
    }
    // The local header repeats the central record: CRC and sizes are patched in place.
    EXPECT_EQ(e.localVersionNeeded, e.versionNeeded);
    EXPECT_EQ(e.localFlags, utf8Flag);
    EXPECT_EQ(e.localMethod, e.method);
    EXPECT_EQ(e.localCrc, e.crc);
    EXPECT_EQ(e.localCompressedSize, e.compressedSize);
    EXPECT_EQ(e.localSize, e.size);
    EXPECT_EQ(e.localExtraLength, 0);
    EXPECT_EQ(e.localNameMatches, "1");
  }
  ASSERT_EQ(report.entries.size(), cases.size());
  EXPECT_EQ(report.entries[3].compressedSize, report.entries[3].size); // equal.jpg deflated
  EXPECT_EQ(report.entries[5].crc, 0u);                                // empty.jpg
  EXPECT_EQ(report.entries[5].size, 0u);

  testing::ExpectToolsAccept(archive);
#ifdef _WIN32
  return; // zipinfo is a Linux program
#endif
  const std::string info = testing::ZipinfoVerbose(archive);
  const int n = static_cast<int>(cases.size());
  EXPECT_EQ(testing::CountOccurrences(info, "operating system of origin: Unix"), n) << info;
  EXPECT_EQ(testing::CountOccurrences(info, "compression method: deflated"), 3) << info;
  EXPECT_EQ(testing::CountOccurrences(info, "compression method: none (stored)"), 4) << info;
  EXPECT_EQ(testing::CountOccurrences(info, "minimum software version required to extract: 2.0"),
            3);
  EXPECT_EQ(testing::CountOccurrences(info, "minimum software version required to extract: 1.0"),
            4);
  EXPECT_EQ(testing::CountOccurrences(info, "extended local header: no"), n);
  EXPECT_EQ(testing::CountOccurrences(info, "length of extra field: 0 bytes"), n);
  EXPECT_EQ(testing::CountOccurrences(info, "file security status: not encrypted"), n);
}

struct TimeCase {
  LocalDateTime written;
  std::int64_t extraNs;
  std::string expected; // as zipfile reports date_time
};

TEST_F(ZipWriterTest, StoresLocalLastWriteTimeInDosForm) {
  // A zone away from UTC, and not by whole hours. On Windows the zone stays the one Wine started
  // in (scripts/windows-test.sh runs the tests in several).
  const testing::ZoneSetting zone("<+0530>-5:30");
  const std::vector<TimeCase> cases = {
      {{2011, 3, 9, 14, 5, 7}, 600'000'000, "2011-3-9-14-5-6"}, // odd second rounds down
      {{1999, 12, 31, 23, 59, 58}, 0, "1999-12-31-23-59-58"},
      {{2024, 7, 1, 0, 0, 1}, 0, "2024-7-1-0-0-0"},
      {{1975, 6, 1, 12, 0, 0}, 0, "1980-1-1-0-0-0"}, // before the DOS epoch: its first moment
  };
  std::vector<std::string> names;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    names.push_back("t" + std::to_string(i) + ".jpg");
    WriteBytes(folder / names.back(), "picture " + std::to_string(i));
    ASSERT_TRUE(SetModificationTimeNs(folder / names.back(),
                                      FromLocal(cases[i].written) + cases[i].extraNs));
  }
  Write(names);
  const auto report = Inspect(archive, folder.Path());
  ASSERT_TRUE(report.read) << report.output;
  ASSERT_EQ(report.entries.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(report.entries[i].dateTime, cases[i].expected) << names[i];
    EXPECT_EQ(report.entries[i].localDosDateTime, ToDosDateTime(cases[i].written)) << names[i];
  }
}

struct Zip64Case {
  std::string label;
  ZipLimits limits;
  bool zip64End;
  std::vector<int> centralExtra; // Zip64 extra field length per entry (0: none)
  std::vector<int> localExtra;
};

void PrintTo(const Zip64Case &c, std::ostream *os) {
  *os << c.label;
}

class ZipWriterZip64Test : public ZipWriterTest, public ::testing::WithParamInterface<Zip64Case> {};

TEST_P(ZipWriterZip64Test, ReadersFollowTheZip64Records) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS(); // the Zip64 records are beyond the in-process reader
  const Zip64Case &c = GetParam();
  // Offsets: small.jpg at 0, big.jpg (5000 bytes, deflates to little) about 140, noise.jpg
  // (3000 bytes, stored) about 300, last.jpg past 3000.
  WriteBytes(folder / "small.jpg", Text(100));
  WriteBytes(folder / "big.jpg", Text(5000));
  WriteBytes(folder / "noise.jpg", RandomBytes(3000, 5));
  WriteBytes(folder / "last.jpg", Text(100));
  const std::vector<std::string> names = {"small.jpg", "big.jpg", "noise.jpg", "last.jpg"};
  Write(names, c.limits);

  const auto report = testing::InspectWithPython(archive, folder.Path());
  ASSERT_TRUE(report.read) << report.output;
  EXPECT_EQ(report.testzip, "None");
  EXPECT_EQ(report.zip64End, c.zip64End);
  ASSERT_EQ(report.Names(), names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto &e = report.entries[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.sameAsFile, "1");
    EXPECT_EQ(e.extraLength, c.centralExtra[i]);
    EXPECT_EQ(e.localExtraLength, c.localExtra[i]);
    EXPECT_EQ(e.method, e.name == "noise.jpg" ? 0 : 8);
    const bool zip64 = c.centralExtra[i] != 0;
    EXPECT_EQ(e.versionNeeded, zip64 ? 45 : (e.method == 8 ? 20 : 10));
    EXPECT_EQ(e.localVersionNeeded, e.versionNeeded);
    EXPECT_EQ(e.createVersion, zip64 ? 63 : 20);
    if (c.localExtra[i] != 0) { // sizes only in the Zip64 extra
      EXPECT_EQ(e.localSize, 0xFFFFFFFFu);
      EXPECT_EQ(e.localCompressedSize, 0xFFFFFFFFu);
    } else {
      EXPECT_EQ(e.localSize, e.size);
    }
  }
  testing::ExpectToolsAccept(archive);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ZipWriterZip64Test,
    ::testing::Values(
        Zip64Case{"SizesAndOffsets", {1000, 0xFFFF}, true, {0, 20, 20, 12}, {0, 20, 20, 0}},
        Zip64Case{"EntryCountAtLimit", {0xFFFFFFFF, 4}, true, {0, 0, 0, 0}, {0, 0, 0, 0}},
        Zip64Case{"BelowEveryLimit", {10'000, 5}, false, {0, 0, 0, 0}, {0, 0, 0, 0}}),
    [](const auto &info) { return info.param.label; });

TEST_F(ZipWriterTest, UnreadableFileThrowsWithItsPath) {
  UniqueFile file = CreateNewFile(archive);
  ASSERT_TRUE(file.Valid());
  ZipWriter zip(file, archive);
  try {
    zip.AddFile(folder / "gone.jpg", "gone.jpg");
    ADD_FAILURE() << "no exception";
  } catch (const LumoraError &e) {
#ifdef _WIN32
    const std::string reason = "File not found"; // the system's message for the error code
#else
    const std::string reason = "No such file or directory";
#endif
    EXPECT_EQ(std::string(e.what()), "Cannot open " + (folder / "gone.jpg") + ": " + reason);
  }
}

TEST_F(ZipWriterTest, APipeIsRefusedWithoutWaitingForAWriter) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no named pipes in folders";
#else
  const std::string pipe = folder / "pipe.jpg";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  UniqueFile file = CreateNewFile(archive);
  ZipWriter zip(file, archive);
  try {
    zip.AddFile(pipe, "pipe.jpg"); // a blocking open would wait here for ever
    ADD_FAILURE() << "no exception";
  } catch (const LumoraError &e) {
    EXPECT_EQ(std::string(e.what()), "Not a plain file: " + pipe);
  }
#endif
}

} // namespace
} // namespace lumora

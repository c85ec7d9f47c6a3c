// WriteZip on real folders: which files go in and in what order, the log, the replaced archive,
// its kept digest, and failures that leave neither a broken archive nor a temporary file behind.
#include "zip/zip_bundle.h"

#include "support/memory_log.h"
#include "support/temp_folder.h"
#include "zip/zip_readers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace lumora {
namespace {

namespace fs = std::filesystem;
using testing::Inspect;
using testing::MemoryLog;
using testing::TempFolder;
using testing::WriteBytes;

std::string Noise(std::size_t size) {
  std::mt19937 random(3);
  std::string bytes(size, '\0');
  for (char &c : bytes) {
    c = static_cast<char>(random() & 0xFF);
  }
  return bytes;
}

// Names in the folder that a write left behind under a temporary name.
std::vector<std::string> TemporaryFiles(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(testing::FsPath(folder), ec)) {
    const std::string name = testing::Utf8(entry.path().filename());
    if (name.rfind(".Lumora.zip", 0) == 0) {
      names.push_back(name);
    }
  }
  return names;
}

// A link to a picture outside the folder and one that leads nowhere: neither goes in. Windows
// makes links only with a privilege that tests do not have.
void MakeLinks(const std::string &folder, const std::string &elsewhere) {
#ifdef _WIN32
  static_cast<void>(folder);
  static_cast<void>(elsewhere);
#else
  fs::create_symlink(elsewhere + "target.jpg", folder + "link.jpg");
  fs::create_symlink(elsewhere + "missing.jpg", folder + "dangling.jpg");
#endif
}

struct FolderCase {
  std::string label;
  std::function<void(const std::string &folder, const std::string &elsewhere)> make;
  std::vector<std::string> expected; // in the order a file manager shows the names
};

void PrintTo(const FolderCase &c, std::ostream *os) {
  *os << c.label;
}

class WriteZipContentTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(WriteZipContentTest, HoldsThePlainJpgFilesInNameOrder) {
  TempFolder root;
  TempFolder elsewhere;
  const std::string folder = root.Path() + "/";
  GetParam().make(folder, elsewhere.Path() + "/");

  MemoryLog log;
  EXPECT_TRUE(WriteZip(folder, log));

  EXPECT_EQ(log.Lines(), std::vector<std::string>{"Creating ZIP archive"});
  EXPECT_TRUE(TemporaryFiles(root.Path()).empty());
  const auto report = Inspect(folder + "Lumora.zip", root.Path());
  ASSERT_TRUE(report.read) << report.output;
  EXPECT_EQ(report.testzip, "None");
  EXPECT_FALSE(report.zip64End);
  EXPECT_EQ(report.Names(), GetParam().expected);
  for (const auto &entry : report.entries) {
    EXPECT_EQ(entry.sameAsFile, "1") << entry.name;
  }
  if (!report.entries.empty()) { // unzip calls an archive without entries an error
    testing::ExpectToolsAccept(folder + "Lumora.zip");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, WriteZipContentTest,
    ::testing::Values(
        FolderCase{"RunOutputs",
                   [](const std::string &folder, const std::string &) {
                     for (const char *name : {"IMG_0001_640x480.jpg", "IMG_0002_640x480.jpg",
                                              "IMG_0003_640x480.jpg"}) {
                       WriteBytes(folder + name, Noise(20'000) + name);
                     }
                     WriteBytes(folder + "Lumora.pdf", "%PDF-1.4 not a picture");
                   },
                   {"IMG_0001_640x480.jpg", "IMG_0002_640x480.jpg", "IMG_0003_640x480.jpg"}},
        FolderCase{"MixedFolder",
                   [](const std::string &folder, const std::string &elsewhere) {
                     WriteBytes(folder + "Lumora.zip", "an old archive, to be replaced");
                     WriteBytes(folder + "a.jpg", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
                     WriteBytes(folder + "B.JPG", Noise(1000));
                     WriteBytes(folder + "c.JpG", "c");
                     WriteBytes(folder + "empty.jpg", "");
                     WriteBytes(folder + "Grüße.jpg", "non-ASCII name");
                     WriteBytes(folder + "notes.txt", "not a picture");
                     WriteBytes(folder + "x.jpeg", "other extension");
                     WriteBytes(folder + "x.jpg.bak", "other extension");
                     // A hidden output is an output; a temporary of the engine is not.
                     WriteBytes(folder + ".hidden.jpg", "hidden");
                     WriteBytes(folder + ".a.jpg.lumora-4242-7.tmp", "a write in progress");
                     fs::create_directory(testing::FsPath(folder + "old.jpg"));
                     WriteBytes(folder + "old.jpg/inner.jpg", "inside a sub-folder");
                     WriteBytes(elsewhere + "target.jpg", "outside the folder");
                     MakeLinks(folder, elsewhere);
                   },
                   {".hidden.jpg", "a.jpg", "B.JPG", "c.JpG", "empty.jpg", "Grüße.jpg"}},
        FolderCase{
            "NumberedNames",
            [](const std::string &folder, const std::string &) {
              // Created out of order, so that no listing order gives the right one.
              for (const char *name : {"IMG_10.jpg", "Trip_2.JPG", "img_9.jpg", "IMG_100.jpg",
                                       "trip_11.jpg", "IMG_1.jpg"}) {
                WriteBytes(folder + name, name);
              }
            },
            {"IMG_1.jpg", "img_9.jpg", "IMG_10.jpg", "IMG_100.jpg", "Trip_2.JPG", "trip_11.jpg"}},
        FolderCase{"NoPictures",
                   [](const std::string &folder, const std::string &) {
                     WriteBytes(folder + "notes.txt", "not a picture");
                   },
                   {}}),
    [](const auto &info) { return info.param.label; });

#ifndef _WIN32
// Lowers the file size limit for this process, so that writing past it fails with EFBIG.
class ScopedFileSizeLimit {
public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lowered = old_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit &) = delete;
  ScopedFileSizeLimit &operator=(const ScopedFileSizeLimit &) = delete;

private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};
#endif

struct FailureCase {
  std::string label;
  std::function<std::string(const std::string &root)> make; // returns the output folder
  std::uint64_t fileSizeLimit;                              // 0: none
  // The error text is prefix(folder), then a temporary name for "OldArchiveCannotBeReplaced",
  // then the suffix.
  std::function<std::string(const std::string &folder)> prefix;
  std::string suffix;
  bool archiveFolderRemains; // "Lumora.zip" is a folder that could not be replaced
};

void PrintTo(const FailureCase &c, std::ostream *os) {
  *os << c.label;
}

class WriteZipFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WriteZipFailureTest, LogsOneZipErrorLineAndLeavesNoArchive) {
  const FailureCase &c = GetParam();
  TempFolder root;
#ifdef _WIN32
  if (c.fileSizeLimit != 0) {
    GTEST_SKIP() << "lowers the file size limit of the process, which Windows does not have";
  }
#endif
  const std::string folder = c.make(root.Path());

  MemoryLog log;
  {
#ifndef _WIN32
    std::unique_ptr<ScopedFileSizeLimit> limit;
    if (c.fileSizeLimit != 0) {
      limit = std::make_unique<ScopedFileSizeLimit>(c.fileSizeLimit);
    }
#endif
    bool written = true;
    EXPECT_NO_THROW(written = WriteZip(folder, log).has_value());
    EXPECT_FALSE(written);
  }

  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_EQ(log.Lines()[0], "Creating ZIP archive");
  const std::string &error = log.Lines()[1];
  const std::string prefix = "Zip error: " + c.prefix(folder);
  EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
#ifdef _WIN32
  // The reason is the system's message, in its own words on Windows.
  const std::string suffix = "Lumora.zip: ";
  EXPECT_NE(error.find(suffix, prefix.size()), std::string::npos) << error;
#else
  const std::string &suffix = c.suffix;
  EXPECT_TRUE(error.size() >= prefix.size() + suffix.size() &&
              error.compare(error.size() - suffix.size(), suffix.size(), suffix) == 0)
      << error;
#endif
  EXPECT_TRUE(TemporaryFiles(root.Path()).empty());
  if (c.archiveFolderRemains) {
    EXPECT_TRUE(fs::is_directory(testing::FsPath(folder + "Lumora.zip")));
  } else {
    EXPECT_FALSE(fs::exists(testing::FsPath(folder + "Lumora.zip")));
  }
}

// A "\\" is an ordinary character of a Linux file name but a separator to extractors on Windows:
// the entry names carry "_" in its place, never a name of another entry, and the data stays that
// of the file.
TEST(WriteZip, BackslashesInNamesBecomeUnderscoresInEntryNames) {
#ifdef _WIN32
  GTEST_SKIP() << "\"\\\" is a separator on Windows, so no file name there holds one";
#endif
  TempFolder root;
  const std::string folder = root.Path() + "/";
  for (const char *name : {"a\\b.jpg", "a_b.jpg", "c\\.jpg", "\\d\\e.jpg"}) {
    WriteBytes(folder + name, std::string("data of ") + name);
  }
  MemoryLog log;
  ASSERT_TRUE(WriteZip(folder, log));

  // Python's zipfile: each entry's name and content, tab-separated.
  const testing::ShellResult read = testing::CaptureShell(
      "python3 -c " +
          testing::ShellQuote("import sys, zipfile\n"
                              "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                              "    assert z.testzip() is None\n"
                              "    for i in z.infolist():\n"
                              "        print(i.filename + '\\t' + z.read(i).decode())\n") +
          " " + testing::ShellQuote(folder + "Lumora.zip"),
      testing::StandardError::Merged);
  ASSERT_EQ(read.exitCode, 0) << read.output;
  EXPECT_EQ(read.output, "_d_e.jpg\tdata of \\d\\e.jpg\n"
                         "a_b (2).jpg\tdata of a\\b.jpg\n"
                         "a_b.jpg\tdata of a_b.jpg\n"
                         "c_.jpg\tdata of c\\.jpg\n");
  const testing::ShellResult zipinfo = testing::CaptureShell(
      "zipinfo -1 " + testing::ShellQuote(folder + "Lumora.zip"), testing::StandardError::Merged);
  EXPECT_EQ(zipinfo.output, "_d_e.jpg\na_b (2).jpg\na_b.jpg\nc_.jpg\n");
  testing::ExpectToolsAccept(folder + "Lumora.zip");
}

// An archive whose digest is kept is the same archive, byte for byte, and the digest is that of
// the finished file's bytes (its local headers are completed after their data): an empty entry,
// a deflated one and a stored one.
TEST(WriteZip, AKeptDigestIsThatOfTheFinishedArchive) {
  TempFolder root;
  const std::string folder = root.Path() + "/";
  WriteBytes(folder + "empty.jpg", "");
  WriteBytes(folder + "text.jpg", std::string(70'000, 'a'));
  WriteBytes(folder + "noise.jpg", Noise(3000));
  MemoryLog log;
  const std::optional<WrittenFile> plain = WriteZip(folder, log);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->digest);
  const std::string plainBytes = testing::ReadBytes(folder + "Lumora.zip");
  const std::optional<WrittenFile> kept = WriteZip(folder, log, true);
  ASSERT_TRUE(kept && kept->digest);
  EXPECT_EQ(kept->path, folder + "Lumora.zip");
  const std::string keptBytes = testing::ReadBytes(folder + "Lumora.zip");
  EXPECT_EQ(keptBytes, plainBytes);
  EXPECT_EQ(HexDigits(*kept->digest), HexDigits(Sha256::Of(keptBytes.data(), keptBytes.size())));
}

// Names that are one file where the archive is unpacked (Windows, macOS, an exFAT stick) get
// entry names of their own, in every script and in both Unicode forms; the content stays each
// file's own.
TEST(WriteZip, CaseAndNormalisationTwinsGetEntryNamesOfTheirOwn) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows folder holds no two names that differ only in case; the twins are "
                  "made where a file system can hold them";
#endif
  TempFolder root;
  const std::string folder = root.Path() + "/";
  const char *const names[] = {
      "\xC3\x89t\xC3\xA9.jpg",     // Été, composed
      "\xC3\xA9t\xC3\xA9.jpg",     // été, composed
      "e\xCC\x81te\xCC\x81.jpg",   // été, decomposed (as macOS writes it)
      "\xD0\x96.jpg",              // Ж
      "\xD0\xB6.jpg",              // ж
      "\xC3\xA9t\xC3\xA9 (2).jpg", // a real file with the name the first twin would get
  };
  for (const char *name : names) {
    WriteBytes(folder + name, std::string("data of ") + name);
  }
  MemoryLog log;
  ASSERT_TRUE(WriteZip(folder, log));

  // Python's zipfile: the entries' names folded and normalised as macOS compares them, and each
  // entry's content.
  const testing::ShellResult read = testing::CaptureShell(
      "python3 -c " +
          testing::ShellQuote("import sys, zipfile, unicodedata\n"
                              "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                              "    assert z.testzip() is None\n"
                              "    keys = [unicodedata.normalize('NFD', i.filename).casefold()\n"
                              "            for i in z.infolist()]\n"
                              "    print(len(keys), len(set(keys)))\n"
                              "    datas = sorted(z.read(i).decode() for i in z.infolist())\n"
                              "    print(len(set(datas)))\n") +
          " " + testing::ShellQuote(folder + "Lumora.zip"),
      testing::StandardError::Merged);
  ASSERT_EQ(read.exitCode, 0) << read.output;
  EXPECT_EQ(read.output, "6 6\n6\n");
  testing::ExpectToolsAccept(folder + "Lumora.zip");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WriteZipFailureTest,
    ::testing::Values(
        FailureCase{"MissingFolder", [](const std::string &root) { return root + "/missing/"; }, 0,
                    [](const std::string &folder) { return "Cannot create " + folder; },
                    "Lumora.zip: No such file or directory", false},
        FailureCase{"WriteFails",
                    [](const std::string &root) {
                      WriteBytes(root + "/Lumora.zip", "an old archive");
                      WriteBytes(root + "/big.jpg", Noise(300'000));
                      return root + "/";
                    },
                    100'000, [](const std::string &folder) { return "Cannot write " + folder; },
                    "Lumora.zip: File too large", false},
        FailureCase{
            "OldArchiveCannotBeReplaced",
            [](const std::string &root) {
              fs::create_directory(testing::FsPath(root + "/Lumora.zip"));
              WriteBytes(root + "/Lumora.zip/keep.txt", "in the way");
              WriteBytes(root + "/a.jpg", "a picture");
              return root + "/";
            },
            0, [](const std::string &folder) { return "Cannot rename " + folder + ".Lumora.zip"; },
            "Lumora.zip: Is a directory", true}),
    [](const auto &info) { return info.param.label; });

} // namespace
} // namespace lumora

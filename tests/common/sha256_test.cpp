// SHA-256 against the standard's test vectors and against coreutils' sha256sum on real files,
// and the checksum list as sha256sum reads it, escaped names included.
#include "common/checksum_list.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "common/sha256.h"
#include "support/checksum_check.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace lumora {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Holds the hash to known digests, to itself when a message is fed in pieces, and to what
// sha256sum prints, then checks the list file built from such digests. Hex sends one message
// through Update and Finish with a chosen implementation, so Fastest and Plain can be compared on
// the same input. The list tests write files into a temporary folder and have sha256sum read the
// list back, which shows that names and digests survive the trip.
std::string Hex(const std::string &message, Sha256::Code code = Sha256::Code::Fastest) {
  Sha256 hash(code);
  hash.Update(message.data(), message.size());
  return HexDigits(hash.Finish());
}

TEST(Sha256, StandardTestVectors) {
  // The lengths matter as much as the text. The 56-byte message leaves no room for the length
  // field in its block, so the padding runs into a second one. The million letters fill exactly
  // 15625 blocks, so the padding gets a block to itself.
  const struct {
    std::string message;
    const char *digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto &c : cases) {
    // Only the first 20 characters go into the trace, or a failure would print a million letters.
    SCOPED_TRACE(c.message.substr(0, 20));
    EXPECT_EQ(Hex(c.message), c.digest);
    EXPECT_EQ(Hex(c.message, Sha256::Code::Plain), c.digest);
  }
}

// A message fed in pieces gives the digest of the whole, wherever it is cut (at, before and
// after block boundaries), and Finish starts a new message.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  std::string message;
  for (int i = 0; i < 300; ++i) {
    // 37 is odd, so the byte values repeat only after 256 steps and no two of the message's
    // 64-byte blocks are alike. A block lost or hashed twice therefore changes the input.
    message.push_back(static_cast<char>(i * 37 + 11));
  }
  const Sha256Digest whole = Sha256::Of(message.data(), message.size());
  // One object serves every round, so anything Finish left behind would spoil the next digest.
  Sha256 hash(Sha256::Code::Plain);
  for (std::size_t first = 0; first <= message.size(); first += 7) {
    for (const std::size_t second : {std::size_t{1}, std::size_t{63}, std::size_t{64}}) {
      // Near the end less than the wanted middle piece is left: at first = 294 only 6 bytes
      // remain, so 63 and 64 are both cut to 6 and the third piece is empty. At first = 300 the
      // last two pieces are empty, which must not change the digest.
      const std::size_t middle = std::min(second, message.size() - first);
      hash.Update(message.data(), first);
      hash.Update(message.data() + first, middle);
      hash.Update(message.data() + first + middle, message.size() - first - middle);
      ASSERT_EQ(hash.Finish(), whole) << first << " + " << middle;
    }
  }
}

// Every length around the padding's edges (55, 56, 63, 64 ... bytes) and the test pictures as
// files, each compared with what sha256sum says of the same file.
TEST(Sha256, AgreesWithSha256sumOnRealFiles) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  TempFolder temp;
  std::map<std::string, std::string> expected; // path -> our digest
  for (int length = 0; length <= 200; ++length) {
    std::string bytes(static_cast<std::size_t>(length), '\0');
    for (int i = 0; i < length; ++i) {
      // The length goes into every byte, so the files differ in content and not just in size.
      bytes[static_cast<std::size_t>(i)] = static_cast<char>(i * 131 + length);
    }
    const std::string path = temp / ("length" + std::to_string(length));
    WriteBytes(path, bytes);
    expected[path] = Hex(bytes);
    EXPECT_EQ(Hex(bytes, Sha256::Code::Plain), expected[path]) << length;
  }
  for (const auto &entry :
       std::filesystem::recursive_directory_iterator(std::string(LUMORA_TESTDATA))) {
    if (entry.is_regular_file()) {
      const std::string path = testing::Utf8(entry.path());
      expected[path] = Hex(ReadBytes(path));
    }
  }
  // The loop above gives 201 files, so the test data must add at least 100. This keeps the test
  // from passing on a nearly empty folder.
  ASSERT_GT(expected.size(), 300u);
  std::string command = "sha256sum";
  for (const auto &[path, digest] : expected) {
    command += " " + testing::ShellQuote(path);
  }
  const testing::ShellResult result =
      testing::CaptureShell(command, testing::StandardError::Merged);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  std::istringstream lines(result.output);
  std::string line;
  std::size_t compared = 0;
  while (std::getline(lines, line)) {
    // A line is 64 hex digits, two separator characters and the path from position 66; a shorter
    // line would have no path to look up.
    ASSERT_GT(line.size(), 66u) << line;
    const std::string path = line.substr(66);
    // This has to come before expected[path] is read, since operator[] would insert an unknown
    // path and change the size compared at the end.
    ASSERT_EQ(expected.count(path), 1u) << line; // no test file name needs escaping
    EXPECT_EQ(line.substr(0, 64), expected[path]) << path;
    ++compared;
  }
  // Each line was matched to a known path, so equal counts show that sha256sum reported on as many
  // files as were given.
  EXPECT_EQ(compared, expected.size());
}

TEST(ChecksumLine, PlainAndEscapedNames) {
  const Sha256Digest digest = Sha256::Of("x", 1);
  const std::string hex = HexDigits(digest);
  // A name with a line feed or a backslash is written with "\n" and "\\" in their place, and the
  // whole line then starts with a backslash to say so. Other names stay as they are, blanks and
  // UTF-8 included. The last name, backslash, two line feeds, backslash, grows from 4 characters
  // to 8.
  const struct {
    std::string name;
    std::string line;
  } cases[] = {
      {"IMG_0001_640x480.jpg", hex + "  IMG_0001_640x480.jpg\n"},
      {"../Smith, John 1.jpg", hex + "  ../Smith, John 1.jpg\n"},
      {"Café Zoë.jpg", hex + "  Café Zoë.jpg\n"},
      {"a\nb.jpg", "\\" + hex + "  a\\nb.jpg\n"},
      {"a\\b.jpg", "\\" + hex + "  a\\\\b.jpg\n"},
      {"\\\n\n\\", "\\" + hex + "  \\\\\\n\\n\\\\\n"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ChecksumLine({c.name, digest}), c.line) << c.name;
  }
}

// Files with every kind of awkward name, listed and checked by sha256sum; one changed byte makes
// the check fail for that file alone.
TEST(ChecksumList, Sha256sumVerifiesEveryNameAndCatchesAChange) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  TempFolder temp;
  const std::string folder = temp / "out";
  std::filesystem::create_directories(testing::FsPath(folder + "/sub"));
  // " leading blank.jpg" shows that exactly two characters part digest and name: the third blank
  // belongs to the name. "-dash.jpg" would look like an option on a command line but is plain data
  // in a list.
  const std::vector<std::string> names = {
      "plain.jpg", "with blanks  here.jpg", "Ünïcödé 写真.jpg",  "new\nline.jpg", "back\\slash.jpg",
      "-dash.jpg", "sub/inner.jpg",         " leading blank.jpg"};
  std::vector<ChecksumEntry> entries;
  for (const std::string &name : names) {
    const std::string content = "content of " + name;
    WriteBytes(folder + "/" + name, content);
    entries.push_back({name, Sha256::Of(content.data(), content.size())});
  }
  WriteChecksumList(AppendSeparator(folder), entries);
  testing::ShellResult check = testing::VerifyChecksumList(folder);
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // One output line for each name: the line feed inside a name must not split its line, and a
  // warning would add one.
  EXPECT_EQ(std::count(check.output.begin(), check.output.end(), '\n'),
            static_cast<long>(names.size()))
      << check.output;

  // Only the last letter changes, "g" to "G", so the size stays the same and only the digest can
  // tell.
  WriteBytes(folder + "/new\nline.jpg", "content of new\nline.jpG");
  check = testing::VerifyChecksumList(folder);
  EXPECT_EQ(check.exitCode, 1) << check.output;
  // sha256sum escapes the name in its report too, hence the backslash in front.
  EXPECT_NE(check.output.find("\\new\\nline.jpg: FAILED"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("1 computed checksum did NOT match"), std::string::npos)
      << check.output;
}

TEST(ChecksumList, ReplacesAnOlderListAndFailsWithoutLeavingAPartialFile) {
  TempFolder temp;
  const std::string folder = AppendSeparator(temp.Path());
  WriteBytes(folder + kChecksumListName, "an older list");
  WriteChecksumList(folder, {{"a.jpg", Sha256::Of("a", 1)}});
  // The whole content is compared, so text left over from the older list would show.
  EXPECT_EQ(ReadBytes(folder + kChecksumListName), HexDigits(Sha256::Of("a", 1)) + "  a.jpg\n");

  EXPECT_THROW(WriteChecksumList(folder + "missing/", {{"a.jpg", Sha256::Of("a", 1)}}),
               LumoraError);
  // A folder under the list's name: the written list cannot take its place.
  std::filesystem::remove(testing::FsPath(folder + kChecksumListName));
  // The "x" inside keeps the folder from being empty, so a plain remove of that name would fail as
  // well.
  std::filesystem::create_directories(testing::FsPath(folder + kChecksumListName + "/x"));
  EXPECT_THROW(WriteChecksumList(folder, {{"a.jpg", Sha256::Of("a", 1)}}), LumoraError);
  // Only the top level is read, so the folder in the way is the single entry expected; a temporary
  // file left by either failed write would be a second one.
  std::vector<std::string> left;
  for (const auto &entry : std::filesystem::directory_iterator(testing::FsPath(folder))) {
    left.push_back(testing::Utf8(entry.path().filename()));
  }
  EXPECT_EQ(left, std::vector<std::string>{kChecksumListName}) << "no temporary file is left";
}

} // namespace
} // namespace lumora

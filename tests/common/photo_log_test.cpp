// The photo log's file: fields as spreadsheets must read them (quotes, line ends, formulas kept
// from running), the byte order mark and CRLF rows, read back by Python's csv module, and a log
// that cannot be written said in the log with its reason.
#include "common/photo_log.h"

#include "common/text_progress_log.h"
#include "support/csv_check.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace lumora {
namespace {

using LinesLog = TextProgressLog;

TEST(PhotoLog, FieldsAreQuotedAndFormulasDisarmed) {
  const struct {
    const char *text;
    const char *field;
  } cases[] = {{"IMG_0001.JPG", "IMG_0001.JPG"},
               {"", ""},
               {"Smith, John.jpg", "\"Smith, John.jpg\""},
               {"say \"cheese\"", "\"say \"\"cheese\"\"\""},
               {"two\nlines", "\"two\nlines\""},
               {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
               {"+49 89 1234", "'+49 89 1234"},
               {"-1", "'-1"},
               {"@SUM(A1)", "'@SUM(A1)"},
               {"\tindented", "'\tindented"},
               {"a=b", "a=b"},
               {"Zoë 写真.jpg", "Zoë 写真.jpg"}};
  for (const auto &c : cases) {
    EXPECT_EQ(CsvField(c.text), c.field) << c.text;
  }
}

TEST(PhotoLog, PythonReadsTheRowsBackAsWritten) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  testing::TempFolder folder;
  PhotoLogTable table({"Number", "Name", "Note"});
  table.Add({"1", "Zoë 写真.jpg", "a, b"});
  table.Add({"2", "lines \"quoted\""});           // a short row: its last field empty
  table.Add({"3", "=1+1", "-", "dropped extra"}); // fields past the header are not written
  LinesLog log;
  const PhotoLogStep step = WritePhotoLogStep(folder.Path() + "/", table, log, true);
  ASSERT_FALSE(step.failure);
  ASSERT_TRUE(step.written && step.written->digest);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"Photo log: Lumora.csv"});
  const std::string text = testing::ReadBytes(folder / "Lumora.csv");
  EXPECT_EQ(HexDigits(*step.written->digest), HexDigits(Sha256::Of(text.data(), text.size())));

  const testing::CsvReading reading = testing::ReadCsv(folder / "Lumora.csv");
  EXPECT_TRUE(reading.byteOrderMark);
  EXPECT_TRUE(reading.crlfOnly);
  const std::vector<std::vector<std::string>> rows = {{"Number", "Name", "Note"},
                                                      {"1", "Zoë 写真.jpg", "a, b"},
                                                      {"2", "lines \"quoted\"", ""},
                                                      {"3", "'=1+1", "'-"}};
  EXPECT_EQ(reading.rows, rows);
}

TEST(PhotoLog, ALogThatCannotBeWrittenIsSaidWithItsReason) {
  testing::TempFolder folder;
  std::filesystem::create_directory(testing::FsPath(folder / "Lumora.csv")); // in the way
  PhotoLogTable table({"Number"});
  table.Add({"1"});
  LinesLog log;
  const PhotoLogStep step = WritePhotoLogStep(folder.Path() + "/", table, log);
  EXPECT_FALSE(step.written);
  const std::optional<std::string> &reason = step.failure;
  ASSERT_TRUE(reason.has_value());
  EXPECT_FALSE(reason->empty());
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_TRUE(log.Lines()[0].starts_with("Photo log error: ")) << log.Lines()[0];
}

} // namespace
} // namespace lumora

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

// LibreOffice's import, with the character set a spreadsheet picks from the byte order mark, saved
// again as the cells show: a field that ran as a formula or became a number would come back
// changed ("=1+1" as "2"), so each must come back as the text Python reads from the file.
TEST(PhotoLog, ASpreadsheetShowsEveryFieldAsWrittenAndRunsNoFormula) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  testing::TempFolder folder;
  PhotoLogTable table({"Name", "Camera", "Serial", "Note"});
  table.Add({"Zoë 写真.jpg", "=1+1", "+49 89", "@SUM(1)"});
  table.Add({"a, \"b\".jpg", "-2", DigitsAsText("007"), "two\nlines"});
  table.Add({"x.jpg", "NIKON", DigitsAsText("123456789012345678"), DigitsAsText("A007")});
  LinesLog log;
  ASSERT_TRUE(WritePhotoLogStep(folder.Path() + "/", table, log).written);
  const std::string profile = "file://" + folder.Path() + "/profile";
  const testing::ShellResult converted = testing::CaptureShell(
      "cd " + testing::ShellQuote(folder.Path()) + " && soffice -env:UserInstallation=" +
          testing::ShellQuote(profile) + " --headless --infilter=CSV:44,34,76 " +
          "--convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true' " +
          "--outdir shown Lumora.csv",
      testing::StandardError::Merged);
  ASSERT_EQ(converted.exitCode, 0) << converted.output;
  const testing::CsvReading written = testing::ReadCsv(folder / "Lumora.csv");
  const testing::CsvReading shown = testing::ReadCsv(folder / "shown/Lumora.csv");
  EXPECT_EQ(written.rows[1][1], "'=1+1");
  EXPECT_EQ(written.rows[2][2], "'007");
  EXPECT_EQ(written.rows[3][3], "A007");
  EXPECT_EQ(shown.rows, written.rows);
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

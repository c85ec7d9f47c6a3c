// Writing the photo log (see the header).
#include "common/photo_log.h"

#include "common/file_system.h"
#include "common/output_step.h"

#include <algorithm>

namespace lumora {

namespace {

constexpr const char *kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char *kLineEnd = "\r\n";

void AppendRow(std::string &text, const std::vector<std::string> &fields, std::size_t columns) {
  // The header's width rules: a shorter row is filled with empty fields, and fields beyond the
  // last column are not written.
  for (std::size_t i = 0; i < columns; ++i) {
    if (i > 0) {
      text += ',';
    }
    if (i < fields.size()) {
      text += CsvField(fields[i]);
    }
  }
  text += kLineEnd;
}

} // namespace

std::string CsvField(const std::string &text) {
  std::string field = text;
  // The apostrophe goes in before the quoting, so that it ends up inside the quotes: =A1,B1 is
  // written as "'=A1,B1". Added afterwards, it would stand before the opening quote and break the
  // field.
  if (!field.empty() && std::string("=+-@\t\r").find(field[0]) != std::string::npos) {
    field.insert(field.begin(), '\'');
  }
  if (field.find_first_of(",\"\r\n") == std::string::npos) {
    return field;
  }
  std::string quoted = "\"";
  for (const char c : field) {
    quoted += c;
    if (c == '"') {
      quoted += '"';
    }
  }
  return quoted + '"';
}

std::string DigitsAsText(const std::string &text) {
  // all_of is true for an empty range, so without the first test an empty field would become a
  // lone apostrophe.
  const bool digitsOnly = !text.empty() && std::all_of(text.begin(), text.end(),
                                                       [](char c) { return c >= '0' && c <= '9'; });
  return digitsOnly ? '\'' + text : text;
}

std::string PhotoLogTable::Text() const {
  std::string text = kByteOrderMark;
  AppendRow(text, header_, header_.size());
  for (const std::vector<std::string> &row : rows_) {
    AppendRow(text, row, header_.size());
  }
  return text;
}

PhotoLogStep WritePhotoLogStep(const std::string &folder, const PhotoLogTable &table,
                               ProgressLog &log, bool keepDigest) {
  PhotoLogStep step;
  step.failure =
      OutputStep(log, std::string("Photo log: ") + kPhotoLogName, "Photo log error: ", [&] {
        // The text is built before the output file is set up, so an exception while building it
        // leaves no file begun.
        const std::string text = table.Text();
        OutputFile file(folder + kPhotoLogName, keepDigest);
        file.Write(text.data(), text.size());
        // Set only once Commit has returned. If any step here throws a standard exception,
        // OutputStep turns it into `failure` and `written` stays empty.
        step.written = file.Commit(true);
      });
  return step;
}

std::string SizeText(int width, int height) {
  // One unknown side is enough to make the whole size unknown.
  if (width <= 0 || height <= 0) {
    return "";
  }
  return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace lumora

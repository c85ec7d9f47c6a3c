// The photo log "Lumora.csv" a run writes beside its files when asked: one row per picture (or,
// for an import, per file and per gap in the camera's numbering), in a form that spreadsheet
// programs open as it is: RFC 4180 fields, UTF-8 with a byte order mark, CRLF line ends, and no
// field that a spreadsheet would take for a formula.
#pragma once

#include "common/file_system.h"
#include "common/progress_log.h"

#include <optional>
#include <string>
#include <vector>

namespace lumora {

inline constexpr const char *kPhotoLogName = "Lumora.csv";
// The line of a run's log header that says the run writes the log.
inline constexpr const char *kPhotoLogHeader = "Write a photo log";

// One field as written: quoted when it holds a comma, a quote or a line end (quotes doubled);
// a field beginning with "=", "+", "-", "@", a tab or a carriage return gets a leading
// apostrophe first, so that no spreadsheet runs it as a formula. Other bytes pass unchanged.
std::string CsvField(const std::string &text);

// A text field that may be all digits (a camera's serial number), as it is to be written: a
// spreadsheet reads "012345678" as the number 12345678, and a long one in floating point, so a
// field of digits only gets the leading apostrophe as well.
std::string DigitsAsText(const std::string &text);

// The rows of a log, its header row first.
class PhotoLogTable {
public:
  explicit PhotoLogTable(std::vector<std::string> header) : header_(std::move(header)) {}

  // A row; fields missing at its end are written empty.
  void Add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
  bool Empty() const { return rows_.empty(); }

  // The whole file: the byte order mark, the header row, the rows, each row ended by CRLF.
  std::string Text() const;

private:
  std::vector<std::string> header_;
  std::vector<std::vector<std::string>> rows_;
};

// What WritePhotoLogStep did: the log as written, or why it was not.
struct PhotoLogStep {
  std::optional<WrittenFile> written;
  std::optional<std::string> failure; // the reason, when nothing was written
};

// Writes the log into `folder` (which ends in a separator) under a temporary name, synced and
// renamed into place, and logs "Photo log: Lumora.csv", or "Photo log error: <message>". With
// `keepDigest`, the written file comes with the SHA-256 of its bytes.
PhotoLogStep WritePhotoLogStep(const std::string &folder, const PhotoLogTable &table,
                               ProgressLog &log, bool keepDigest = false);

// "1920x1080"; empty for an unknown size.
std::string SizeText(int width, int height);

} // namespace lumora

// The import's photo log rows (see the header).
#include "import/import_photo_log.h"

#include "common/display_text.h"
#include "common/local_time.h"
#include "common/paths.h"
#include "import/import_scan.h"
#include "import/numbering_gaps.h"

#include <algorithm>

namespace lumora {

namespace {

// Turns what became of each file on the card into rows of display text for the photo log. AddFile
// and AddLeft each append one row, with its path and remark already made fit to show. Table leaves
// those rows as they are: it works on a copy, adds a row for each numbering gap, sorts by path and
// fills the table.
const char *ResultText(ImportFileRecord::Result result) {
  switch (result) {
  case ImportFileRecord::Result::Copied:
    return "copied";
  case ImportFileRecord::Result::Moved:
    return "moved";
  case ImportFileRecord::Result::AlreadyImported:
    return "already imported";
  case ImportFileRecord::Result::LeftOnSource:
    return "left on the card";
  case ImportFileRecord::Result::Failed:
    break;
  }
  return "failed";
}

// A path as the log shows it: "/" between folders on every system, readable on one line.
std::string Shown(std::string path) {
  std::replace(path.begin(), path.end(), kPathSeparator, '/');
  return DisplayText(path);
}

} // namespace

std::string LocalIsoText(std::int64_t ns) {
  constexpr std::int64_t kNsPerSecond = 1'000'000'000;
  // Rounds down, also before 1970, where plain division would round towards zero: -1 ns gives -((1
  // + 999'999'999) / 1'000'000'000) = -1, not 0.
  const std::int64_t seconds =
      ns >= 0 ? ns / kNsPerSecond : -((-ns + kNsPerSecond - 1) / kNsPerSecond);
  const LocalDateTime local = ToLocal(seconds * kNsPerSecond);
  // The local clock reading less the moment itself, in minutes: two hours ahead of UTC gives 7200
  // / 60 = 120.
  const int offsetMinutes = static_cast<int>((LocalSeconds(local) - seconds) / 60);
  return IsoText(
      {local.year, local.month, local.day, local.hour, local.minute, local.second, offsetMinutes});
}

void ImportPhotoLog::AddFile(const ImportFileRecord &record, std::optional<std::int64_t> fileTimeNs,
                             const ExifFacts &facts) {
  Row row;
  row.path = Shown(record.source);
  // The separator at the end keeps a sibling folder from matching: "/photos2/a.jpg" does not start
  // with "/photos/".
  const std::string prefix = AppendSeparator(destination_);
  if (!record.destination.empty()) {
    row.destination =
        Shown(record.destination.starts_with(prefix) ? record.destination.substr(prefix.size())
                                                     : record.destination);
  }
  row.bytes = std::to_string(record.size);
  row.digest = record.digest ? HexDigits(*record.digest) : "";
  row.fileTime = fileTimeNs ? LocalIsoText(*fileTimeNs) : "";
  row.facts = facts;
  row.result = ResultText(record.result);
  for (const FileProblem &problem : record.problems) {
    row.remark += (row.remark.empty() ? "" : "; ") + DisplayText(ProblemText(problem));
  }
  rows_.push_back(std::move(row));
}

void ImportPhotoLog::AddLeft(const std::string &path, std::optional<std::uint64_t> bytes,
                             std::string remark) {
  Row row;
  row.path = Shown(path);
  // An unknown size leaves the cell empty, so that it does not read as a file of 0 bytes.
  row.bytes = bytes ? std::to_string(*bytes) : "";
  row.result = "left on the card";
  row.remark = DisplayText(remark);
  rows_.push_back(std::move(row));
}

PhotoLogTable ImportPhotoLog::Table() const {
  std::vector<Row> rows = rows_;
  std::vector<std::string> paths;
  // Rows of files left on the card count too, so their numbers are not taken for gaps.
  for (const Row &row : rows_) {
    paths.push_back(row.path);
  }
  for (const NumberingGap &gap : NumberingGaps(paths)) {
    Row row;
    row.path = gap.folder.empty() ? gap.name : gap.folder + "/" + gap.name;
    row.result = "number missing on the card";
    rows.push_back(std::move(row));
  }
  // Stable, so rows with the same path keep the order in which they were added.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row &a, const Row &b) { return NaturalPathLess(a.path, b.path); });
  // The headings must stay in the order of the cells added below.
  PhotoLogTable table({"Path on the card", "Path in the destination", "Bytes", "SHA-256",
                       "File time", "Taken", "Camera", "Camera serial", "Result", "Remark"});
  for (const Row &row : rows) {
    const ExifFacts &f = row.facts;
    // The facts were stored as read, so their text is made fit to show only here.
    table.Add({row.path, row.destination, row.bytes, row.digest, row.fileTime,
               f.taken ? IsoText(*f.taken) : "", DisplayText(CameraName(f)),
               DigitsAsText(DisplayText(f.serial)), row.result, row.remark});
  }
  return table;
}

} // namespace lumora

// The conversion's photo log rows and book lines (see the header).
#include "conversion/conversion_photo_log.h"

#include "common/display_text.h"

namespace lumora {

namespace {

// Turns the records gathered during a run into table rows for the log file and lines for the
// book's own pages. Both walk the records in the order they were added and leave them unchanged. A
// fact that a record lacks becomes empty text.
const char *ResultText(ConvertedPictureRecord::Result result) {
  switch (result) {
  case ConvertedPictureRecord::Result::Done:
    return "done";
  case ConvertedPictureRecord::Result::Damaged:
    return "damaged";
  case ConvertedPictureRecord::Result::Failed:
    return "failed";
  // Leaves the switch for the shared return, which also gives a value outside the enum a text.
  case ConvertedPictureRecord::Result::NotConverted:
    break;
  }
  return "not converted";
}

std::string DigestText(const std::optional<Sha256Digest> &digest) {
  return digest ? HexDigits(*digest) : "";
}

} // namespace

PhotoLogTable ConversionPhotoLog::Table(std::optional<int> bookPicturesPerPage) const {
  PhotoLogTable table({"Number", "Source file", "Source bytes", "Source SHA-256", "Taken", "Camera",
                       "Camera serial", "Source pixels", "Orientation", "Position", "Output file",
                       "Output SHA-256", "Output pixels", "Book page", "Result", "Remark"});
  for (const ConvertedPictureRecord &r : records_) {
    const ExifFacts &f = r.facts;
    // Cells match the headings above by position, so both lists must change together. The page
    // needs a book that was written as well as an index: a copy handed to a book that then failed
    // keeps its index but gets no page.
    table.Add({std::to_string(r.number), DisplayText(r.sourceName),
               r.sourceBytes ? std::to_string(*r.sourceBytes) : "", DigestText(r.sourceDigest),
               f.taken ? IsoText(*f.taken) : "", DisplayText(CameraName(f)),
               DigitsAsText(DisplayText(f.serial)), SizeText(r.sourceWidth, r.sourceHeight),
               f.orientation > 0 ? std::to_string(f.orientation) : "", f.hasPosition ? "GPS" : "",
               DisplayText(r.outputName), DigestText(r.outputDigest),
               SizeText(r.outputWidth, r.outputHeight),
               bookPicturesPerPage && r.bookIndex
                   ? std::to_string(BookPageOf(*r.bookIndex, *bookPicturesPerPage))
                   : "",
               ResultText(r.result), DisplayText(r.remark)});
  }
  return table;
}

std::vector<BookLogLine> ConversionPhotoLog::BookLines(int picturesPerPage) const {
  std::vector<BookLogLine> lines;
  for (const ConvertedPictureRecord &r : records_) {
    // Tests for presence, not value, so index 0 stays in.
    if (!r.bookIndex) {
      continue;
    }
    const ExifFacts &f = r.facts;
    // Numbers may have gaps: if picture 2 of 3 failed, the lines carry 1 and 3, while their book
    // indexes are 0 and 1.
    lines.push_back({r.number, r.captionName, f.taken ? IsoText(*f.taken) : "", CameraName(f),
                     DigestText(r.sourceDigest), BookPageOf(*r.bookIndex, picturesPerPage)});
  }
  return lines;
}

} // namespace lumora

// What a conversion run's photo log says of each source picture: where it came from (name, size,
// SHA-256, capture facts), what became of it (the output with its SHA-256 and size, the book's
// page) or why nothing did. The run fills one record per picture; the log file and the book's
// "Photo log" pages are made from them.
#pragma once

#include "codecs/exif_facts.h"
#include "common/photo_log.h"
#include "common/sha256.h"
#include "pdfgen/picture_book.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumora {

struct ConvertedPictureRecord {
  enum class Result { Done, Damaged, Failed, NotConverted };

  int number = 0; // the picture's place in the run's list, from 1
  std::string sourceName;
  std::optional<std::uint64_t> sourceBytes;
  std::optional<Sha256Digest> sourceDigest;
  ExifFacts facts;
  int sourceWidth = 0;
  int sourceHeight = 0;
  std::string outputName; // empty when nothing was written
  std::optional<Sha256Digest> outputDigest;
  int outputWidth = 0;
  int outputHeight = 0;
  std::string captionName;              // the name the book's caption carries
  std::optional<std::size_t> bookIndex; // the copy's place in the book
  Result result = Result::Done;
  std::string remark; // the reason of a failure, or what was marked
};

class ConversionPhotoLog {
public:
  void Add(ConvertedPictureRecord record) { records_.push_back(std::move(record)); }
  // The last record added, to complete it.
  ConvertedPictureRecord &Last() { return records_.back(); }
  bool Empty() const { return records_.empty(); }

  // The rows of Lumora.csv; the book's pages only when the book was written.
  PhotoLogTable Table(std::optional<int> bookPicturesPerPage) const;
  // The lines of the book's "Photo log" pages: the pictures the book shows.
  std::vector<BookLogLine> BookLines(int picturesPerPage) const;

private:
  std::vector<ConvertedPictureRecord> records_;
};

} // namespace lumora

// The PDF picture book "Lumora.pdf": one page template with one, two or three rows (pictures to
// a page), its cells, and the document from StartPdf to the written file.
#pragma once

#include "common/sha256.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace lumora {

struct FrameSize {
  int width = 0;
  int height = 0;
};

// 530 x 754, 530 x 366 or 530 x 236 for one, two or three pictures per page (other counts are
// taken as the nearest of these).
FrameSize PictureFrameSize(int picturesPerPage);

// One picture's row on the book's "Photo log" pages, which follow the pictures.
struct BookLogLine {
  int number = 0;           // the picture's number in the run
  std::string name;         // its caption name
  std::string taken;        // when it was taken (ISO 8601), or empty
  std::string camera;       // make and model, or empty
  std::string sourceDigest; // the source's SHA-256 in hex; the table shows the first 16 digits
  int page = 0;             // the page that shows it
};

// The page of the book on which the picture at `index` (from 0, in the book's order) stands.
int BookPageOf(std::size_t index, int picturesPerPage);

// The book's document and its page template, whose rows the pictures per page choose.
class PictureBook {
public:
  PictureBook();
  ~PictureBook();
  PictureBook(const PictureBook &) = delete;
  PictureBook &operator=(const PictureBook &) = delete;

  // Deletes any file at `path` (failure ignored), drops an unfinished document, begins a new one
  // in memory with both dates fixed now.
  void StartPdf(const std::string &path);

  // Lays out pages from the copies in list order (each copy deleted once taken in), then writes
  // the document. Empties the list. Throws LumoraError when the file cannot be written, a copy
  // cannot be read, or no picture was placed (a book without pages is not written); the message
  // is meant for a "PDF error: " log line. On failure no file is
  // written, the document is dropped, and every copy still listed is deleted all the same.
  // A path listed twice is placed once: when its file is gone because the first entry took it
  // in, the later entry is skipped without leaving a gap. With `digest`, the SHA-256 of the bytes
  // of the written file. With `logLines`, "Photo log" pages follow the pictures: a table of the
  // lines, broken across pages with its header repeated.
  void FinishPdf(std::deque<std::string> &pdfPictureList, int picturesPerPage, bool pdfFileNames,
                 Sha256Digest *digest = nullptr,
                 const std::vector<BookLogLine> *logLines = nullptr);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace lumora

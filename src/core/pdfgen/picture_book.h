// The PDF picture book "Lumora.pdf": one page template with one, two or three rows (pictures to
// a page), its cells, and the document from StartPdf to the written file.
#pragma once

#include "common/file_system.h"

#include <cstddef>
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

// A picture's copy for the book: the JPEG as encoded for its frame, and the caption it gets.
struct BookCopy {
  std::vector<unsigned char> jpeg;
  std::string caption;
};

// The caption of the picture whose output files have `baseName`.
std::string BookCaption(const std::string &baseName);

// Whether a copy of width x height is to be turned a quarter turn to lie along its frame's long
// side (the frame stands upright with one picture per page, lies across with two or three).
bool CopyTurnsInFrame(int width, int height, int picturesPerPage);

// The book's document and its page template, whose rows the pictures per page choose.
class PictureBook {
public:
  PictureBook();
  ~PictureBook();
  PictureBook(const PictureBook &) = delete;
  PictureBook &operator=(const PictureBook &) = delete;

  // Deletes any file at `path` (failure ignored), drops an unfinished document and its copies,
  // begins a new one in memory with both dates fixed now. With `keepDigest`, FinishPdf hands out
  // the SHA-256 of the file it writes.
  void StartPdf(const std::string &path, bool keepDigest = false);

  // Hands the book the next copy, kept in memory until FinishPdf places it.
  void AddCopy(BookCopy copy);
  std::size_t CopyCount() const;

  // Lays out pages from the copies in their order, then writes the document. Throws LumoraError
  // when the file cannot be written, a copy is no JPEG a PDF can show, or no picture was handed
  // in (a book without pages is not written); the message is meant for a "PDF error: " log line.
  // On failure no file is written; either way the document and its copies are dropped. With
  // `logLines`, "Photo log" pages follow the pictures: a table of the lines, broken across pages
  // with its header repeated. The file as written, with its digest as StartPdf asked.
  WrittenFile FinishPdf(int picturesPerPage, bool pdfFileNames,
                        const std::vector<BookLogLine> *logLines = nullptr);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace lumora

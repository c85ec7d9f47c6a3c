// The PDF picture book "Lumora.pdf": the three page templates (one, two or three pictures to a
// page), their cell callbacks and the document from StartPdf to the written file.
#pragma once

#include <deque>
#include <memory>
#include <string>

namespace lumora {

struct FrameSize {
  int width = 0;
  int height = 0;
};

// 530 x 754, 530 x 366 or 530 x 236 for one, two or three pictures per page (other counts are
// taken as the nearest of these).
FrameSize PictureFrameSize(int picturesPerPage);

// The page templates and the document (never shown; no Qt).
class TFormPDF {
public:
  TFormPDF();
  ~TFormPDF();
  TFormPDF(const TFormPDF &) = delete;
  TFormPDF &operator=(const TFormPDF &) = delete;

  // Deletes any file at `path` (failure ignored), drops an unfinished document, begins a new one
  // in memory with both dates fixed now.
  void StartPdf(const std::string &path);

  // Lays out pages from the copies in list order (each copy deleted once taken in), then writes
  // the document. Empties the list. Throws LumoraError when the file cannot be written, a copy
  // cannot be read, or no picture was placed (a book without pages is not written); the message
  // is meant for a "PDF error: " log line. On failure no file is
  // written, the document is dropped, and every copy still listed is deleted all the same.
  // A path listed twice is placed once: when its file is gone because the first entry took it
  // in, the later entry is skipped without leaving a gap.
  void FinishPdf(std::deque<std::string> &pdfPictureList, int picturesPerPage, bool pdfFileNames);

private:
  struct Impl;

  // The cell callbacks of the three templates' grids: each empties its template's picture frame
  // and caption, then fills them from the first listed copy and takes that copy off the list.
  void BeforeChild1();
  void BeforeChild2();
  void BeforeChild3();

  std::unique_ptr<Impl> impl_;
};

} // namespace lumora

// PictureBook: the page template of the picture book (one, two or three rows), its cells, and the
// document from StartPdf to the file FinishPdf writes. All geometry is in whole points from the
// page top.
#include "pdfgen/picture_book.h"

#include "common/errors.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "pdfgen/caption_text.h"
#include "pdfgen/pdf_document.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

namespace lumora {

namespace {

// The page: 32 margin plus the template page's 1-point border on every side.
constexpr int kContentLeft = 33;
constexpr int kContentTop = 33;
constexpr int kContentWidth = 530;
constexpr int kContentHeight = 776;
constexpr int kCaptionBand = 22;
constexpr int kBaselineHundredths = 1105; // 13 x 0.85 below the caption band's top

int Rows(int picturesPerPage) {
  return std::clamp(picturesPerPage, 1, 3);
}

// Row tops come from the whole content height, cell heights from the integer cell height, so
// the three-row template leaves one point free above its last cell.
int RowTop(int rows, int row) {
  return kContentTop + kContentHeight * row / rows;
}
int CellHeight(int rows) {
  return kContentHeight / rows;
}

std::string Number(int points) {
  return PdfNumber(std::int64_t{points} * 100);
}

// The "Photo log" pages: a title, a header row under which a rule runs, and the lines in a
// smaller size, as many as a page holds.
class LogPages {
public:
  LogPages(PdfDocument &document, CaptionWriter &captions)
      : document_(document), captions_(captions) {}

  void Add(const std::vector<BookLogLine> &lines) {
    for (std::size_t first = 0; first < lines.size(); first += kLinesPerPage) {
      std::string content =
          Text("Photo log", 0, kTitleBaseline, kContentWidth, CaptionWriter::kFontSize);
      content += Row({"No.", "Name", "Taken", "Camera", "SHA-256", "Page"}, kHeaderBaseline);
      content += "0 G 0.5 w " + Number(kContentLeft) + " " + Number(kRuleY) + " m " +
                 Number(kContentLeft + kContentWidth) + " " + Number(kRuleY) + " l S\n";
      const std::size_t end = std::min(lines.size(), first + kLinesPerPage);
      for (std::size_t i = first; i < end; ++i) {
        const BookLogLine &line = lines[i];
        const int baseline = kFirstLineBaseline + static_cast<int>(i - first) * kLineStep;
        content += Row({std::to_string(line.number), line.name, line.taken, line.camera,
                        line.sourceDigest.substr(0, 16), std::to_string(line.page)},
                       baseline);
      }
      const bool standardFont = captions_.TakeUsesStandardFont();
      document_.AddPage(std::move(content), {}, standardFont, captions_.TakeEmbeddedFonts());
    }
  }

private:
  static constexpr int kTableFontSize = 9;
  static constexpr int kTitleBaseline = kContentTop + 13;
  static constexpr int kHeaderBaseline = kTitleBaseline + 20;
  static constexpr int kRuleY = PdfDocument::kPageHeight - kHeaderBaseline - 4;
  static constexpr int kFirstLineBaseline = kHeaderBaseline + 14;
  static constexpr int kLineStep = 13;
  static constexpr std::size_t kLinesPerPage =
      (kContentTop + kContentHeight - kFirstLineBaseline) / kLineStep + 1;
  // Left edge and width of each column inside the content width.
  static constexpr int kColumnLeft[] = {0, 31, 184, 313, 416, 501};
  static constexpr int kColumnWidth[] = {28, 150, 126, 100, 82, 28};

  // `baseline` in points from the page's top.
  std::string Text(const std::string &text, int left, int baseline, int width, int size) {
    if (text.empty()) {
      return "";
    }
    return captions_.Draw(text, std::int64_t{kContentLeft + left} * 100,
                          std::int64_t{PdfDocument::kPageHeight - baseline} * 100, width, size);
  }

  std::string Row(const std::vector<std::string> &cells, int baseline) {
    std::string row;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      row += Text(cells[c], kColumnLeft[c], baseline, kColumnWidth[c], kTableFontSize);
    }
    return row;
  }

  PdfDocument &document_;
  CaptionWriter &captions_;
};

} // namespace

int BookPageOf(std::size_t index, int picturesPerPage) {
  return static_cast<int>(index / static_cast<std::size_t>(Rows(picturesPerPage))) + 1;
}

FrameSize PictureFrameSize(int picturesPerPage) {
  return {kContentWidth, CellHeight(Rows(picturesPerPage)) - kCaptionBand};
}

// A cell's picture: the copy's bytes and what its frame header says.
struct PictureFrame {
  std::vector<unsigned char> jpeg;
  JpegInfo info;
  std::string caption;
};

struct PictureBook::Impl {
  // The document between StartPdf and FinishPdf, and the copies handed in meanwhile.
  std::optional<PdfDocument> document;
  std::string path;
  bool keepDigest = false; // of the file FinishPdf writes
  std::deque<BookCopy> copies;

  // The first copy waiting, taken off the list; throws LumoraError naming it when it is no JPEG
  // a PDF reader can show.
  PictureFrame TakeCopy(bool fileNames) {
    BookCopy copy = std::move(copies.front());
    copies.pop_front();
    PictureFrame frame;
    try {
      frame.info = ReadJpegInfo(copy.jpeg.data(), copy.jpeg.size());
    } catch (const LumoraError &e) {
      throw LumoraError(copy.caption + ": " + e.what());
    }
    frame.jpeg = std::move(copy.jpeg);
    if (fileNames) {
      frame.caption = std::move(copy.caption);
    }
    return frame;
  }
};

PictureBook::PictureBook() : impl_(std::make_unique<Impl>()) {}
PictureBook::~PictureBook() = default;

void PictureBook::StartPdf(const std::string &path, bool keepDigest) {
  // An old book that cannot be deleted (open elsewhere) is replaced when the new one is written.
  DeleteFile(path);
  impl_->document.reset();
  impl_->copies.clear();
  impl_->document.emplace(LocalNow());
  impl_->path = path;
  impl_->keepDigest = keepDigest;
}

void PictureBook::AddCopy(BookCopy copy) {
  impl_->copies.push_back(std::move(copy));
}

std::size_t PictureBook::CopyCount() const {
  return impl_->copies.size();
}

WrittenFile PictureBook::FinishPdf(int picturesPerPage, bool pdfFileNames,
                                   const std::vector<BookLogLine> *logLines) {
  // The document and the copies are released however this ends; a failed book is never written
  // half-way.
  std::optional<PdfDocument> document = std::move(impl_->document);
  impl_->document.reset();
  struct CopiesRelease {
    std::deque<BookCopy> &copies;
    ~CopiesRelease() { copies.clear(); }
  } release{impl_->copies};
  if (!document) {
    throw LumoraError("No PDF document was started");
  }
  const int rows = Rows(picturesPerPage);
  const std::string bookName = FileNamePart(impl_->path);
  // A document without pages is no PDF that readers accept ("Invalid page count 0"): when every
  // picture of the run failed there is no book, and the old one is already gone.
  if (impl_->copies.empty()) {
    throw LumoraError(bookName + " was not written: no picture went into the book");
  }
  CaptionWriter captions(*document);
  const int frameHeight = CellHeight(rows) - kCaptionBand;
  while (!impl_->copies.empty()) {
    std::string content;
    std::vector<int> images;
    for (int row = 0; row < rows && !impl_->copies.empty(); ++row) {
      PictureFrame frame;
      try {
        frame = impl_->TakeCopy(pdfFileNames);
      } catch (const LumoraError &e) {
        throw LumoraError(bookName + " was not written: " + e.what());
      }
      const int top = RowTop(rows, row);
      const int width = frame.info.width;
      const int height = frame.info.height;
      const int number = document->AddJpegImage(std::move(frame.jpeg), frame.info);
      // Natural size from the frame's top-left corner, clipped to the frame.
      content += "q " + Number(kContentLeft) + " " +
                 Number(PdfDocument::kPageHeight - top - frameHeight) + " " +
                 Number(kContentWidth) + " " + Number(frameHeight) + " re W n " + Number(width) +
                 " 0 0 " + Number(height) + " " + Number(kContentLeft) + " " +
                 Number(PdfDocument::kPageHeight - top - height) + " cm /" +
                 PdfDocument::ImageName(number) + " Do Q\n";
      images.push_back(number);
      if (!frame.caption.empty()) {
        const int bandTop = top + frameHeight;
        // A caption wider than the band is shortened to the band's (and the frame's) width.
        content += captions.Draw(frame.caption, std::int64_t{kContentLeft} * 100,
                                 std::int64_t{PdfDocument::kPageHeight - bandTop} * 100 -
                                     kBaselineHundredths,
                                 kContentWidth);
      }
    }
    const bool standardFont = captions.TakeUsesStandardFont();
    document->AddPage(std::move(content), images, standardFont, captions.TakeEmbeddedFonts());
  }
  if (logLines != nullptr) {
    LogPages(*document, captions).Add(*logLines);
  }
  captions.Finish();
  return document->Write(impl_->path, impl_->keepDigest);
}

std::string BookCaption(const std::string &baseName) {
  // The caption is the name the copy file of earlier versions had, "<base>_pdf.jpg", with every
  // "_pdf" taken out, matched left to right (what remains is not searched again), exact case:
  // books stay as they were.
  const std::string name = baseName + "_pdf.jpg";
  constexpr std::string_view kTag = "_pdf";
  std::string caption;
  for (std::size_t i = 0; i < name.size();) {
    if (std::string_view(name).substr(i, kTag.size()) == kTag) {
      i += kTag.size();
    } else {
      caption += name[i++];
    }
  }
  return caption;
}

bool CopyTurnsInFrame(int width, int height, int picturesPerPage) {
  // The copy lies along the frame's long side: upright in the one-picture frame, across in the
  // others.
  const bool frameUpright = Rows(picturesPerPage) == 1;
  return (frameUpright && width > height) || (!frameUpright && width < height);
}

} // namespace lumora

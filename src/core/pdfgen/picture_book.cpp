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
#include <optional>
#include <set>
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

// The file-name part with every "_pdf" taken out, matched left to right in the original text
// (what remains is not searched again), exact case.
std::string CaptionFor(const std::string &copyPath) {
  const std::string name = FileNamePart(copyPath);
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

// A template's frame component: the JPEG copy it shows, kept as the file's bytes.
struct PictureFrame {
  bool loaded = false;
  std::vector<unsigned char> jpeg;
  JpegInfo info;

  void Clear() {
    loaded = false;
    jpeg.clear();
    info = {};
  }
  // Throws LumoraError naming the file.
  void LoadFromFile(const std::string &path) {
    Clear();
    ReadWholeFile(path, jpeg);
    try {
      info = ReadJpegInfo(jpeg.data(), jpeg.size());
    } catch (const LumoraError &e) {
      throw LumoraError(path + ": " + e.what());
    }
    loaded = true;
  }
};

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

// The page template of a book: a grid of `rows` cells, each a picture frame over a caption band,
// refilled before every row is drawn.
struct PageTemplate {
  explicit PageTemplate(int rowCount) : rows(rowCount) {}
  int rows;
  PictureFrame image;
  std::string caption;
};

struct PictureBook::Impl {
  // The document between StartPdf and FinishPdf.
  std::optional<PdfDocument> document;
  std::string path;

  // What the cells are filled from while FinishPdf runs.
  std::deque<std::string> *pictureList = nullptr;
  bool fileNames = false;
  std::set<std::string> placed; // copies taken into this document

  // Empties the template's frame and caption, then fills them from the first listed copy and
  // takes that copy off the list.
  void FillCell(PageTemplate &page) {
    page.image.Clear();
    page.caption.clear();
    std::deque<std::string> &list = *pictureList;
    while (!list.empty()) {
      const std::string copy = list.front();
      // A path listed twice: the first entry already placed the file and deleted it.
      if (placed.count(copy) != 0 && !PathExists(copy)) {
        list.pop_front();
        continue;
      }
      page.image.LoadFromFile(copy);
      if (fileNames) {
        page.caption = CaptionFor(copy);
      }
      // The bytes are in memory now; a copy that cannot be deleted only stays behind.
      DeleteFile(copy);
      placed.insert(copy);
      list.pop_front();
      return;
    }
  }
};

PictureBook::PictureBook() : impl_(std::make_unique<Impl>()) {}
PictureBook::~PictureBook() = default;

void PictureBook::StartPdf(const std::string &path) {
  // An old book that cannot be deleted (open elsewhere) is replaced when the new one is written.
  DeleteFile(path);
  impl_->document.reset();
  impl_->document.emplace(LocalNow());
  impl_->path = path;
}

void PictureBook::FinishPdf(std::deque<std::string> &pdfPictureList, int picturesPerPage,
                            bool pdfFileNames, Sha256Digest *digest,
                            const std::vector<BookLogLine> *logLines) {
  // Whatever way this step ends, no copy is left behind: a stray "_pdf.jpg" would otherwise be
  // taken for an output (the ZIP bundle collects every JPEG of the folder).
  struct CopyCleanup {
    std::deque<std::string> &list;
    ~CopyCleanup() {
      for (const std::string &copy : list) {
        DeleteFile(copy);
      }
      list.clear();
    }
  } cleanup{pdfPictureList};

  // The document is released however this ends; a failed book is never written half-way.
  std::optional<PdfDocument> document = std::move(impl_->document);
  impl_->document.reset();
  if (!document) {
    throw LumoraError("No PDF document was started");
  }
  PageTemplate page(Rows(picturesPerPage));
  impl_->pictureList = &pdfPictureList;
  impl_->fileNames = pdfFileNames;
  impl_->placed.clear();
  const std::string bookName = FileNamePart(impl_->path);

  CaptionWriter captions(*document);
  const int cellHeight = CellHeight(page.rows);
  const int frameHeight = cellHeight - kCaptionBand;
  bool anyPage = false;
  while (!pdfPictureList.empty()) {
    std::string content;
    std::vector<int> images;
    for (int row = 0; row < page.rows; ++row) {
      try {
        impl_->FillCell(page);
      } catch (const LumoraError &e) {
        throw LumoraError(bookName + " was not written: " + e.what());
      }
      const int top = RowTop(page.rows, row);
      if (page.image.loaded) {
        const int width = page.image.info.width;
        const int height = page.image.info.height;
        const int number = document->AddJpegImage(std::move(page.image.jpeg), page.image.info);
        // Natural size from the frame's top-left corner, clipped to the frame.
        content += "q " + Number(kContentLeft) + " " +
                   Number(PdfDocument::kPageHeight - top - frameHeight) + " " +
                   Number(kContentWidth) + " " + Number(frameHeight) + " re W n " + Number(width) +
                   " 0 0 " + Number(height) + " " + Number(kContentLeft) + " " +
                   Number(PdfDocument::kPageHeight - top - height) + " cm /" +
                   PdfDocument::ImageName(number) + " Do Q\n";
        images.push_back(number);
      }
      if (!page.caption.empty()) {
        const int bandTop = top + frameHeight;
        // A caption wider than the band is shortened to the band's (and the frame's) width.
        content += captions.Draw(page.caption, std::int64_t{kContentLeft} * 100,
                                 std::int64_t{PdfDocument::kPageHeight - bandTop} * 100 -
                                     kBaselineHundredths,
                                 kContentWidth);
      }
    }
    const bool standardFont = captions.TakeUsesStandardFont();
    const std::vector<int> embeddedFonts = captions.TakeEmbeddedFonts();
    // Only listed paths that all turned out to be repeats can leave a page with nothing on it.
    if (!images.empty() || standardFont || !embeddedFonts.empty()) {
      document->AddPage(std::move(content), images, standardFont, embeddedFonts);
      anyPage = true;
    }
  }
  // A document without pages is no PDF that readers accept ("Invalid page count 0"): when every
  // picture of the run failed there is no book, and the old one is already gone.
  if (!anyPage) {
    throw LumoraError(bookName + " was not written: no picture went into the book");
  }
  if (logLines != nullptr) {
    LogPages(*document, captions).Add(*logLines);
  }
  captions.Finish();
  document->Write(impl_->path, digest);
}

} // namespace lumora

// The picture book end to end: copies made with the JPEG encoder and handed over in memory, the
// book written by PictureBook and read back with qpdf and poppler.
#include "pdfgen/picture_book.h"

#include "codecs/jpeg_codec.h"
#include "common/errors.h"
#include "common/local_time.h"
#include "common/version.h"
#include "pdfgen/pdf_document.h"
#include "pdfgen/pdf_readers.h"
#include "support/folder_names.h"
#include "support/gradient_image.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace lumora {
namespace {

using namespace lumora::testing;

class PictureBook : public ::testing::Test {
protected:
  // Keeps a w x h JPEG copy for the next book, captioned as the pictures whose copy files were
  // named `copyName` ("<base>_pdf.jpg") were; returns its bytes.
  std::string AddCopy(const std::string &copyName, int w, int h) {
    std::vector<unsigned char> jpeg;
    EncodeJpeg(GradientImage(w, h), 80, jpeg);
    const std::string bytes(jpeg.begin(), jpeg.end());
    AddBytes(copyName, bytes);
    return bytes;
  }
  void AddBytes(const std::string &copyName, const std::string &bytes) {
    const std::string base = copyName.substr(0, copyName.size() - std::string("_pdf.jpg").size());
    pending.push_back({std::vector<unsigned char>(bytes.begin(), bytes.end()), BookCaption(base)});
  }

  // Hands the kept copies to `book` (started already), emptying the list.
  void HandOver(lumora::PictureBook &book) {
    for (BookCopy &copy : pending) {
      book.AddCopy(std::move(copy));
    }
    pending.clear();
  }

  void Make(int perPage, bool captions) {
    lumora::PictureBook book;
    book.StartPdf(pdf);
    HandOver(book);
    book.FinishPdf(perPage, captions);
  }

  // A whole PDF file, and one in which qpdf finds no damage where qpdf can run.
  static void ExpectSound(const std::string &path) {
    const std::string raw = ReadBytes(path);
    EXPECT_EQ(raw.rfind("%PDF-1.2\n", 0), 0u);
    EXPECT_NE(raw.find("%%EOF", raw.size() < 8 ? 0 : raw.size() - 8), std::string::npos);
    if (!kPdfReadersRun) {
      return;
    }
    const ShellResult check =
        CaptureShell("qpdf --check " + ShellQuote(path), StandardError::Dropped);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos);
  }

  TempFolder folder;
  std::string pdf = folder / "Lumora.pdf";
  std::vector<BookCopy> pending;
};

TEST(PictureFrameSize, GivesTheTemplateFrames) {
  const struct {
    int perPage, width, height;
  } cases[] = {{1, 530, 754}, {2, 530, 366},  {3, 530, 236},
               {0, 530, 754}, {-4, 530, 754}, {4, 530, 236}};
  for (const auto &c : cases) {
    const FrameSize frame = PictureFrameSize(c.perPage);
    EXPECT_EQ(frame.width, c.width) << c.perPage;
    EXPECT_EQ(frame.height, c.height) << c.perPage;
  }
}

// Every cell of every template: the clip rectangle is the frame, the picture keeps its size from
// the frame's top-left corner, and the caption's baseline sits 11.05 below the band's top.
TEST_F(PictureBook, PlacesPicturesAndCaptionsAtTheTemplateGeometry) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  const struct {
    int perPage, w, h;
    const char *clip;   // x y width height of the frame, PDF coordinates
    const char *matrix; // the image's placement
    const char *baseline;
  } cells[] = {
      {1, 530, 707, "33 55 530 754", "530 0 0 707 33 102", "33 43.95"},
      {2, 530, 366, "33 443 530 366", "530 0 0 366 33 443", "33 431.95"},
      {2, 400, 300, "33 55 530 366", "400 0 0 300 33 121", "33 43.95"},
      {3, 315, 236, "33 573 530 236", "315 0 0 236 33 573", "33 561.95"},
      {3, 530, 200, "33 315 530 236", "530 0 0 200 33 351", "33 303.95"},
      {3, 100, 250, "33 56 530 236", "100 0 0 250 33 42", "33 44.95"}, // taller: clipped
  };
  for (int perPage = 1; perPage <= 3; ++perPage) {
    SCOPED_TRACE(perPage);
    std::vector<std::string> copies;
    for (const auto &cell : cells) {
      if (cell.perPage == perPage) {
        copies.push_back(
            AddCopy("row" + std::to_string(copies.size()) + "_pdf.jpg", cell.w, cell.h));
      }
    }
    Make(perPage, true);
    ExpectSound(pdf);
    const std::vector<std::string> pages = PageContents(pdf);
    ASSERT_EQ(pages.size(), 1u);
    std::vector<std::string> expected;
    int row = 0;
    for (const auto &cell : cells) {
      if (cell.perPage == perPage) {
        const std::string caption = "(row" + std::to_string(row++) + ".jpg)";
        expected.insert(expected.end(),
                        {"q", std::string(cell.clip) + " re", "W", "n",
                         std::string(cell.matrix) + " cm", "Do", "Q", "BT", "/F1 13 Tf", "0 g",
                         "0 Tc", "0 Tw", std::string(cell.baseline) + " Td", caption + " Tj",
                         "ET"});
      }
    }
    std::vector<std::string> actual;
    for (const ContentOp &op : ParseContent(pages[0])) {
      actual.push_back(op.op == "Do" ? "Do" : op.Text()); // image names are the writer's own
    }
    EXPECT_EQ(actual, expected);

    const std::vector<ListedImage> images = ListImages(pdf);
    ASSERT_EQ(images.size(), copies.size());
    row = 0;
    for (const auto &cell : cells) {
      if (cell.perPage == perPage) {
        const ListedImage &image = images[row++];
        EXPECT_EQ(image.width, cell.w);
        EXPECT_EQ(image.height, cell.h);
        EXPECT_EQ(image.color, "rgb");
        EXPECT_EQ(image.bpc, 8);
        EXPECT_EQ(image.encoding, "jpeg");
      }
    }
    // The embedded streams are the copy files byte for byte.
    ASSERT_EQ(CaptureShell("pdfimages -j " + ShellQuote(pdf) + " " + ShellQuote(folder / "img"),
                           StandardError::Dropped)
                  .exitCode,
              0);
    for (std::size_t k = 0; k < copies.size(); ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "img-%03zu.jpg", k);
      EXPECT_EQ(ReadBytes(folder / name), copies[k]) << name;
      std::filesystem::remove(FsPath(folder / name));
    }
    EXPECT_EQ(PdfInfoField(pdf, "Page size").rfind("596 x 842 pts", 0), 0u);
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"Lumora.pdf"}); // nothing else
  }
}

TEST_F(PictureBook, SevenPicturesAtThreePerPageFillThreePages) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  for (int k = 0; k < 7; ++k) {
    AddCopy("p" + std::to_string(k) + "_pdf.jpg", 40 + k, 30);
  }
  Make(3, false);
  ExpectSound(pdf);
  EXPECT_EQ(PdfInfoField(pdf, "Pages"), "3");
  EXPECT_EQ(PdfInfoField(pdf, "PDF version"), "1.2");
  const std::vector<ListedImage> images = ListImages(pdf);
  ASSERT_EQ(images.size(), 7u);
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(images[k].page, k / 3 + 1);
    EXPECT_EQ(images[k].width, 40 + k); // list order kept
  }
  // Captions off: no text anywhere.
  for (const std::string &page : PageContents(pdf)) {
    for (const ContentOp &op : ParseContent(page)) {
      EXPECT_NE(op.op, "BT");
    }
  }
  EXPECT_EQ(CaptureShell("pdftotext " + ShellQuote(pdf) + " -", StandardError::Dropped)
                .output.find_first_not_of("\f\n "),
            std::string::npos);
  EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{"Lumora.pdf"});
}

TEST_F(PictureBook, CaptionsAreTheCopyNamesWithoutPdfTags) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  const struct {
    const char *copy;
    const char *shown; // as pdftotext reads it back
  } cases[] = {
      {"Beach (1)_pdf.jpg", "Beach (1).jpg"},
      {"my_pdf_scan_pdf.jpg", "my_scan.jpg"},
      {"SCAN_PDF_pdf.jpg", "SCAN_PDF.jpg"},
      {"a__pdfpdf_pdf.jpg", "a_pdf.jpg"}, // what remains is not searched again
      {"back\\slash_pdf.jpg", "back\\slash.jpg"},
      {"Caf\xC3\xA9 \xE2\x82\xAC"
       "5 \xE2\x80\x93 \xE2\x80\x9Cq\xE2\x80\x9D_pdf.jpg",
       "Caf\xC3\xA9 \xE2\x82\xAC"
       "5 \xE2\x80\x93 \xE2\x80\x9Cq\xE2\x80\x9D.jpg"},
      {"\xE6\x97\xA5\xE6\x9C\xAC_pdf.jpg", "\xE6\x97\xA5\xE6\x9C\xAC.jpg"},
      {"bad\xFF_pdf.jpg", "bad?.jpg"},
  };
  for (const auto &c : cases) {
    AddCopy(c.copy, 8, 8);
  }
  Make(1, true);
  ExpectSound(pdf);
  const std::string text =
      CaptureShell("pdftotext -enc UTF-8 " + ShellQuote(pdf) + " -", StandardError::Dropped).output;
  std::vector<std::string> shown;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\f', start)) != std::string::npos; start = end + 1) {
    std::string page = text.substr(start, end - start);
    page.erase(page.find_last_not_of("\n ") + 1);
    shown.push_back(page);
  }
  ASSERT_EQ(shown.size(), std::size(cases));
  for (std::size_t k = 0; k < shown.size(); ++k) {
    EXPECT_EQ(shown[k], cases[k].shown);
  }
}

TEST_F(PictureBook, InformationAndDocumentSettings) {
  AddCopy("x_pdf.jpg", 20, 10);
  const std::string before = PdfDate(LocalNow());
  Make(2, true);
  const std::string after = PdfDate(LocalNow());
  ExpectSound(pdf);
  const std::string raw = ReadBytes(pdf);
  EXPECT_EQ(raw.rfind("%PDF-1.2\n%", 0), 0u);
  EXPECT_GE(static_cast<unsigned char>(raw[10]), 128); // binary marker line
  std::smatch match;
  ASSERT_TRUE(std::regex_search(
      raw, match, std::regex(R"(/CreationDate \((D:\d{14})\) /ModDate \((D:\d{14})\))")));
  EXPECT_EQ(match[1], match[2]);
  EXPECT_GE(match[1].str(), before);
  EXPECT_LE(match[1].str(), after);
  for (const char *empty :
       {"/Title ()", "/Author ()", "/Subject ()", "/Keywords ()", "/Creator ()",
        "/PageLayout /SinglePage", "/PageMode /UseNone", "/MediaBox [0 0 596 842]"}) {
    EXPECT_NE(raw.find(empty), std::string::npos) << empty;
  }
  EXPECT_EQ(raw.find("/Outlines"), std::string::npos);
  EXPECT_EQ(raw.find("/ViewerPreferences"), std::string::npos);
  EXPECT_NE(raw.find("/BaseFont /Helvetica /Encoding /WinAnsiEncoding"), std::string::npos);
  EXPECT_EQ(raw.find("/FontFile"), std::string::npos); // not embedded
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  EXPECT_EQ(PdfInfoField(pdf, "Producer"), std::string("Lumora ") + kVersion);
  EXPECT_EQ(PdfInfoField(pdf, "Pages"), "1");
}

// Every picture failed: a book without pages is no valid PDF, so none is written, and the old
// book is gone all the same (it belonged to other pictures).
TEST_F(PictureBook, EmptyListWritesNoBook) {
  WriteBytes(pdf, "old book");
  try {
    Make(3, true);
    ADD_FAILURE() << "a book without pictures was written";
  } catch (const LumoraError &e) {
    EXPECT_STREQ(e.what(), "Lumora.pdf was not written: no picture went into the book");
  }
  EXPECT_FALSE(std::filesystem::exists(FsPath(pdf)));
}

TEST_F(PictureBook, StartDeletesTheOldBookAndRestartDropsTheUnfinishedOne) {
  WriteBytes(pdf, "old book");
  lumora::PictureBook book;
  book.StartPdf(folder / "other.pdf");
  AddCopy("dropped_pdf.jpg", 10, 10);
  HandOver(book);
  book.StartPdf(pdf);
  EXPECT_FALSE(std::filesystem::exists(FsPath(pdf)));
  EXPECT_EQ(book.CopyCount(), 0u); // the copies of the dropped book went with it
  AddCopy("a_pdf.jpg", 10, 10);
  HandOver(book);
  EXPECT_EQ(book.CopyCount(), 1u);
  book.FinishPdf(1, false);
  ExpectSound(pdf);
  EXPECT_FALSE(std::filesystem::exists(FsPath(folder / "other.pdf")));
  // Finishing again needs a new start.
  EXPECT_THROW(book.FinishPdf(1, false), LumoraError);
}

// A copy that cannot be taken in, or a book that cannot be written, fails the step with a message
// naming the copy or the file; no book is written, and the copies are dropped all the same.
TEST_F(PictureBook, FailuresWriteNothing) {
  const std::string jpeg12 =
      ReadBytes(std::string(LUMORA_TESTDATA) + "/jpeg/bad/precision-12bit.jpg");
  const struct {
    const char *name;
    std::string badContent; // empty: no bad copy, the folder is missing instead
    const char *message;
  } cases[] = {
      {"not a JPEG", "GIF89a", "bad.jpg"},
      {"12-bit JPEG", jpeg12, "bad.jpg"},
      {"missing folder", "", "Cannot create"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = c.badContent.empty() ? folder / "gone/Lumora.pdf" : pdf;
    AddCopy("good1_pdf.jpg", 10, 10);
    if (!c.badContent.empty()) {
      AddBytes("bad_pdf.jpg", c.badContent);
    }
    AddCopy("good2_pdf.jpg", 10, 10);
    lumora::PictureBook book;
    book.StartPdf(target);
    HandOver(book);
    try {
      book.FinishPdf(1, true);
      ADD_FAILURE() << "no error";
    } catch (const LumoraError &e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(book.CopyCount(), 0u);
    EXPECT_EQ(FolderNames(folder.Path()), std::vector<std::string>{});
    // The same object makes a sound book afterwards.
    book.StartPdf(pdf);
    AddCopy("again_pdf.jpg", 10, 10);
    HandOver(book);
    book.FinishPdf(1, true);
    ExpectSound(pdf);
    std::filesystem::remove(FsPath(pdf));
  }
}

} // namespace
} // namespace lumora

namespace lumora {
namespace {

using namespace lumora::testing;

// The uncompressed sizes (Length1) of the embedded font files.
std::vector<long> EmbeddedFontSizes(const std::string &pdf) {
  const std::string qdf =
      CaptureShell("qpdf --qdf --object-streams=disable " + ShellQuote(pdf) + " -",
                   StandardError::Dropped)
          .output;
  static const std::regex length1(R"(/Length1 (\d+))");
  std::vector<long> sizes;
  for (auto it = std::sregex_iterator(qdf.begin(), qdf.end(), length1);
       it != std::sregex_iterator(); ++it) {
    sizes.push_back(std::stol((*it)[1]));
  }
  return sizes;
}

// Captions in any script come back from the text as written, drawn with embedded subsets of
// installed fonts; WinAnsi captions stay in Helvetica, not embedded.
TEST_F(PictureBook, CaptionsInEveryScriptComeBackAsWritten) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  const char *captions[] = {
      "\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE\xE5\x86\x99\xE7\x9C\x9F.jpg", // 日本の写真
      "\xCE\xA6\xCF\x89\xCF\x84\xCE\xBF\xCE\xB3\xCF\x81\xCE\xB1\xCF\x86\xCE\xAF\xCE\xB1.jpg",
      "\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE.jpg",                                    // Фото
      "\xD8\xB5\xD9\x88\xD8\xB1\xD8\xA9.jpg",                                    // صورة
      "\xD7\xAA\xD7\x9E\xD7\x95\xD7\xA0\xD7\x94.jpg",                            // תמונה
      "Caf\xC3\xA9.jpg",                                                         // Latin-1
      "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xE6\x9D\xB1\xE4\xBA\xAC 1.jpg", // Αθήνα 東京 1
      // U+10000 and the unassigned U+0378: no font has them; each shows the missing-glyph box
      // and still reads back as itself.
      "x\xF0\x90\x80\x80y\xCD\xB8z.jpg",
  };
  for (const char *caption : captions) {
    const std::string name = caption;
    AddCopy(name.substr(0, name.size() - 4) + "_pdf.jpg", 8, 8);
  }
  Make(1, true);
  ExpectSound(pdf);
  const std::vector<std::string> texts = PageTexts(pdf);
  ASSERT_EQ(texts.size(), std::size(captions));
  for (std::size_t k = 0; k < texts.size(); ++k) {
    EXPECT_EQ(texts[k], captions[k]);
  }

  const std::vector<ListedFont> fonts = ListFonts(pdf);
  int embedded = 0;
  for (const ListedFont &font : fonts) {
    SCOPED_TRACE(font.name);
    if (font.name == "Helvetica") {
      EXPECT_EQ(font.type, "Type 1");
      EXPECT_EQ(font.encoding, "WinAnsi");
      EXPECT_FALSE(font.embedded);
      continue;
    }
    ++embedded;
    EXPECT_TRUE(std::regex_match(font.name, std::regex("[A-Z]{6}\\+.+")));
    EXPECT_EQ(font.type, "CID TrueType");
    EXPECT_EQ(font.encoding, "Identity-H");
    EXPECT_TRUE(font.embedded && font.subset && font.toUnicode);
  }
  EXPECT_EQ(fonts.size(), static_cast<std::size_t>(embedded) + 1); // Helvetica once, for Café
  EXPECT_GE(embedded, 2); // a font for Han and Kana, another for the alphabets
  // Subsets of the glyphs drawn, not whole fonts (Droid Sans Fallback alone is 4 MB).
  const std::vector<long> sizes = EmbeddedFontSizes(pdf);
  EXPECT_EQ(sizes.size(), static_cast<std::size_t>(embedded));
  for (const long size : sizes) {
    EXPECT_LT(size, 60000);
  }

  // Only the Latin-1 page names Helvetica, with the WinAnsi text of old.
  const std::vector<std::string> pages = PageContents(pdf);
  ASSERT_EQ(pages.size(), std::size(captions));
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const bool latin = std::string(captions[k]).rfind("Caf", 0) == 0;
    EXPECT_EQ(pages[k].find("/F1 13 Tf") != std::string::npos, latin) << k;
    EXPECT_EQ(pages[k].find("(Caf\xE9.jpg) Tj") != std::string::npos, latin) << k;
  }
}

// A name far wider than its frame is cut in the middle: its start, "…", its end and extension,
// all inside the frame, for Helvetica and for shaped captions alike.
TEST_F(PictureBook, ALongNameIsShortenedToFitItsFrame) {
  LUMORA_SKIP_WITHOUT_LINUX_READERS();
  std::string latin = "Start";
  std::string greek = "\xCE\x91\xCF\x81\xCF\x87\xCE\xAE"; // Αρχή
  std::string japanese = "\xE5\xA7\x8B";                  // 始
  while (latin.size() < 200) {
    latin += "abcdefghij";
  }
  // Names stay within the file system's 255 bytes.
  for (int k = 0; k < 100; ++k) {
    greek += "\xCE\xBB"; // λ
  }
  for (int k = 0; k < 40; ++k) {
    japanese += "\xE5\x86\x99\xE7\x9C\x9F"; // 写真
  }
  const std::string names[] = {latin + "End", greek + "\xCE\xA4\xCE\xAD\xCE\xBB\xCE\xBF\xCF\x82",
                               japanese + "\xE7\xB5\x82"};
  const char *starts[] = {"Start", "\xCE\x91\xCF\x81\xCF\x87\xCE\xAE", "\xE5\xA7\x8B"};
  const char *ends[] = {"End.jpg", "\xCE\xA4\xCE\xAD\xCE\xBB\xCE\xBF\xCF\x82.jpg",
                        "\xE7\xB5\x82.jpg"};
  for (int perPage : {1, 3}) {
    SCOPED_TRACE(perPage);
    for (const std::string &name : names) {
      AddCopy(name + "_pdf.jpg", 8, 8);
    }
    Make(perPage, true);
    ExpectSound(pdf);
    const std::vector<std::string> texts = PageTexts(pdf);
    std::string all;
    for (const std::string &text : texts) {
      all += text + "\n\n";
    }
    for (std::size_t k = 0; k < std::size(names); ++k) {
      // The first line that holds the ellipsis belongs to caption k in list order.
      const std::size_t at = all.find("\xE2\x80\xA6");
      ASSERT_NE(at, std::string::npos) << k;
      const std::size_t lineStart =
          all.rfind('\n', at) == std::string::npos ? 0 : all.rfind('\n', at) + 1;
      const std::size_t lineEnd = all.find('\n', at);
      const std::string line = all.substr(lineStart, lineEnd - lineStart);
      all.erase(0, lineEnd);
      EXPECT_EQ(line.rfind(starts[k], 0), 0u) << line;
      EXPECT_EQ(line.substr(line.size() - std::string(ends[k]).size()), ends[k]) << line;
      EXPECT_LT(line.size(), names[k].size()) << line;
    }
    const std::vector<WordBox> words = WordBoxes(pdf);
    ASSERT_FALSE(words.empty());
    for (const WordBox &word : words) {
      EXPECT_GE(word.xMin, 33 - 0.5) << word.text;
      EXPECT_LE(word.xMax, 563 + 0.5) << word.text;
    }
  }
}

// Shaped captions are written the same way every time: the same names give the same bytes,
// dates apart.
TEST_F(PictureBook, ShapedCaptionsAreDeterministic) {
  std::string books[2];
  for (std::string &book : books) {
    for (const char *name : {"\xE6\x97\xA5\xE6\x9C\xAC_pdf.jpg", "\xD7\xAA\xD7\x9E_pdf.jpg",
                             "\xCE\xA6\xCF\x89_pdf.jpg"}) {
      AddCopy(name, 8, 8);
    }
    Make(2, true);
    book = std::regex_replace(ReadBytes(pdf), std::regex("D:[0-9]{14}"), "D:");
  }
  EXPECT_EQ(books[0], books[1]);
}

} // namespace
} // namespace lumora

// A small PDF 1.2 writer for picture books: pages with uncompressed content streams, JPEG images
// embedded unchanged (DCTDecode), the standard font Helvetica and embedded TrueType subsets for
// other captions, held in memory until written in one piece.
#pragma once

#include "codecs/jpeg_header.h"
#include "common/file_system.h"
#include "common/local_time.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// A length given in hundredths of a point, written the way PDF wants numbers: classic locale,
// at most two decimals, trailing zeros dropped (1105 -> "11.05", 79800 -> "798", -50 -> "-0.5").
std::string PdfNumber(std::int64_t hundredths);

// UTF-8 text as a PDF literal string in WinAnsiEncoding, parentheses included. Characters that
// encoding lacks, control characters and invalid UTF-8 bytes become "?".
std::string PdfTextString(std::string_view utf8);

// The WinAnsiEncoding byte of a Unicode character, or 0 when the encoding lacks it.
unsigned char WinAnsiCode(char32_t c);

// "D:YYYYMMDDHHMMSS", no time-zone part.
std::string PdfDate(const LocalDateTime &time);

// An embedded TrueType font subset drawn through a Type 0 font with Identity-H encoding: the
// content streams show 2-byte codes that are the glyph numbers of the full font (the CIDs), and
// `cidToGid` maps each to its glyph in the subset. Metrics are in thousandths of the font size.
struct EmbeddedFontData {
  std::string baseFont;                              // "ABCDEF+PostScriptName"
  std::vector<unsigned char> fontFile;               // the TrueType subset
  std::vector<std::uint16_t> cidToGid;               // index: CID
  std::map<std::uint16_t, int> widths;               // CID -> advance width
  std::map<std::uint16_t, std::u32string> toUnicode; // CID -> the characters it shows
  int bbox[4] = {0, 0, 0, 0};
  int ascent = 0;
  int descent = 0;
  int capHeight = 0;
};

class PdfDocument {
public:
  static constexpr int kPageWidth = 596;
  static constexpr int kPageHeight = 842;
  // The resource name of the document's one font (Helvetica, WinAnsiEncoding, not embedded).
  static constexpr const char *kFontName = "F1";

  // Both dates of the information dictionary are `created`.
  explicit PdfDocument(const LocalDateTime &created);

  // Takes a JPEG file's bytes as they are; returns the image's number for ImageName and
  // AddPage. Each call makes an image object of its own.
  int AddJpegImage(std::vector<unsigned char> jpeg, const JpegInfo &info);
  // The resource name under which a page's content draws image `number` ("Im1", "Im2" ...).
  static std::string ImageName(int number);

  // Reserves an embedded font; its objects are written from SetEmbeddedFont, which must be
  // called before Write. Returns the font's number for EmbeddedFontName and AddPage.
  int AddEmbeddedFont();
  // The resource name of embedded font `number` ("C1", "C2" ...).
  static std::string EmbeddedFontName(int number);
  void SetEmbeddedFont(int number, const EmbeddedFontData &font);

  // A page of kPageWidth x kPageHeight with the given content stream. `images` are the numbers
  // of the pictures the content draws; `usesFont` adds the standard font to the page's
  // resources, `embeddedFonts` the embedded fonts by number.
  void AddPage(std::string content, const std::vector<int> &images, bool usesFont,
               const std::vector<int> &embeddedFonts = {});

  std::size_t PageCount() const { return pages_.size(); }

  // Writes the whole document to a temporary file beside `path` and renames it into place, so
  // that a failure leaves no partial file. Throws LumoraError. The file as written, with the
  // SHA-256 of its bytes when asked to keep it.
  WrittenFile Write(const std::string &path, bool keepDigest = false) const;

private:
  struct Object {
    std::string dictionary;          // "<< ... >>", or for a stream its entries but /Length
    std::vector<unsigned char> data; // stream data
    bool isStream = false;
  };
  struct Page {
    int objectNumber = 0;
  };

  int NewObject(Object object);
  int NewDictionary(std::string dictionary);
  int NewStream(std::string dictionary, std::vector<unsigned char> data, bool compress);

  std::vector<Object> objects_; // object n is objects_[n - 1]
  std::vector<Page> pages_;
  std::vector<int> imageObjects_;        // image k ("Imk") is object imageObjects_[k - 1]
  int fontObject_ = 0;                   // made with the first page that shows text
  std::vector<int> embeddedFontObjects_; // embedded font k's Type 0 font is object [k - 1]
};

} // namespace lumora

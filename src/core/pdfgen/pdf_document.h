// A small PDF 1.2 writer for picture books: pages with uncompressed content streams, JPEG images
// embedded unchanged (DCTDecode), one standard font, held in memory until written in one piece.
#pragma once

#include "common/local_time.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// What a PDF image object needs to know about a JPEG stream, read from its frame header.
struct JpegInfo {
  int width = 0;
  int height = 0;
  int components = 0; // 1 (grey) or 3 (colour)
};

// Walks the JPEG markers through the frame header to the start of the scan. Throws LumoraError
// for data that is not a JPEG a PDF reader can show with DCTDecode (headers cut short, no frame
// header, 12-bit, lossless, arithmetic coding, CMYK).
JpegInfo ReadJpegInfo(const unsigned char *data, std::size_t size);

// A length given in hundredths of a point, written the way PDF wants numbers: classic locale,
// at most two decimals, trailing zeros dropped (1105 -> "11.05", 79800 -> "798", -50 -> "-0.5").
std::string PdfNumber(std::int64_t hundredths);

// UTF-8 text as a PDF literal string in WinAnsiEncoding, parentheses included. Characters that
// encoding lacks, control characters and invalid UTF-8 bytes become "?".
std::string PdfTextString(std::string_view utf8);

// "D:YYYYMMDDHHMMSS", no time-zone part.
std::string PdfDate(const LocalDateTime &time);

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

  // A page of kPageWidth x kPageHeight with the given content stream. `images` are the numbers
  // of the pictures the content draws; `usesFont` adds the font to the page's resources.
  void AddPage(std::string content, const std::vector<int> &images, bool usesFont);

  std::size_t PageCount() const { return pages_.size(); }

  // Writes the whole document to a temporary file beside `path` and renames it into place, so
  // that a failure leaves no partial file. Throws LumoraError.
  void Write(const std::string &path) const;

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

  std::vector<Object> objects_; // object n is objects_[n - 1]
  std::vector<Page> pages_;
  std::vector<int> imageObjects_; // image k ("Imk") is object imageObjects_[k - 1]
  int fontObject_ = 0;            // made with the first page that shows text
};

} // namespace lumora

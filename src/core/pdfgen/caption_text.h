// Captions as drawn in their band: a caption whose characters WinAnsiEncoding has is shown in
// Helvetica, every other one with embedded font subsets; a caption wider than its band is
// shortened in the middle with "…".
#pragma once

#include "pdfgen/caption_font.h"
#include "pdfgen/pdf_document.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumora {

// The characters of a caption as they are drawn: invalid UTF-8 bytes and control characters
// become "?" one each, as PdfTextString shows them.
std::u32string CaptionCharacters(std::string_view utf8);
std::string ToUtf8(const std::u32string &text);

// Width in thousandths of the font size of all-WinAnsi text in Helvetica.
int HelveticaWidth(const std::u32string &text);

// `text` when `fits` accepts it; otherwise its start, "…" and its end, with as many characters
// as `fits` allows. The end keeps the extension (from the last ".") whole where that fits. A
// combining mark stays with its base character.
std::u32string ShortenCaption(const std::u32string &text,
                              const std::function<bool(const std::u32string &)> &fits);

class CaptionWriter {
public:
  static constexpr int kFontSize = 13;

  explicit CaptionWriter(PdfDocument &document) : document_(document) {}

  // The text object drawing `caption` at `fontSize` points from (x, baseline), in hundredths of
  // a point from the page's bottom-left corner, kept within `maxWidth` points.
  std::string Draw(const std::string &caption, std::int64_t x, std::int64_t baseline, int maxWidth,
                   int fontSize = kFontSize);

  // The fonts the text drawn since the last call uses, for the page's resources.
  bool TakeUsesStandardFont();
  std::vector<int> TakeEmbeddedFonts();

  // Puts the font subsets into the document; once, after the last Draw.
  void Finish();

private:
  std::string DrawShaped(const std::vector<CaptionRun> &runs, const std::string &start,
                         int fontSize);

  PdfDocument &document_;
  CaptionFonts fonts_;
  std::map<int, int> embedded_; // caption font index -> the document's embedded font number
  bool pageStandard_ = false;
  std::set<int> pageEmbedded_;
};

} // namespace lumora

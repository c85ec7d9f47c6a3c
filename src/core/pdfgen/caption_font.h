// Caption text beyond WinAnsiEncoding: fonts found among the installed ones (font_catalog.h),
// text shaped with HarfBuzz, and for each font one subset per book holding only the glyphs drawn.
#pragma once

#include "pdfgen/font_catalog.h"
#include "pdfgen/pdf_document.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumora {

// One shaped glyph. Lengths are in thousandths of the font size (PDF text space units).
struct CaptionGlyph {
  std::uint16_t gid = 0; // in the full font; 0 is the missing-glyph box
  std::uint16_t cid = 0; // the code the content stream shows, given by CaptionFonts::Use
  int width = 0;         // the glyph's own advance width, as the font's W array gives it
  int advance = 0;       // the pen's advance after shaping (kerning, marks)
  int xOffset = 0;
  int yOffset = 0;
  std::u32string text; // the characters this glyph stands for (empty for the later glyphs of one)
};

// Glyphs of one font in visual order, left to right.
struct CaptionRun {
  int font = 0; // index into CaptionFonts
  std::vector<CaptionGlyph> glyphs;
};

// Combining marks, joiners and variation selectors: characters that belong to the one before.
bool IsCombining(char32_t c);

// Sum of the runs' advances.
int CaptionWidth(const std::vector<CaptionRun> &runs);

// The fonts one book's captions are drawn with. Fonts are looked up only when a caption needs
// them: the catalog's preferred families first, then whatever installed TrueType font it offers
// for a character none of those covers.
class CaptionFonts {
public:
  CaptionFonts(); // the installed fonts
  explicit CaptionFonts(std::unique_ptr<FontCatalog> catalog);
  ~CaptionFonts();
  CaptionFonts(const CaptionFonts &) = delete;
  CaptionFonts &operator=(const CaptionFonts &) = delete;

  // Shapes `text` (left-to-right paragraph; right-to-left scripts in runs of their own). Empty
  // when no usable font is installed at all. Records nothing.
  std::vector<CaptionRun> Shape(const std::u32string &text);
  // Takes note of runs that are drawn: their glyphs go into the subsets, and each gets the code
  // (CID) to show. A glyph's code is its glyph number, unless the glyph already stands for
  // other characters (the missing-glyph box for two different characters, say): then it gets a
  // code of its own past the font's glyphs, so that text extraction reads each back as written.
  void Use(std::vector<CaptionRun> &runs);

  int FontCount() const;
  // The subset of font `font` with every glyph used (and the missing-glyph box). Throws
  // LumoraError when the font cannot be subset.
  EmbeddedFontData Embed(int font) const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace lumora

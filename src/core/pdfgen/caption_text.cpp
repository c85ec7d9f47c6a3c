// Drawing captions: the WinAnsi text operators of old for what Helvetica can show, shaped glyph
// runs in embedded fonts for the rest, and the middle cut that keeps a caption in its band.
#include "pdfgen/caption_text.h"

#include "common/display_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace lumora {

namespace {

constexpr char32_t kEllipsis = 0x2026;
constexpr char32_t kReplacement = '?';

// Helvetica's advance widths for the WinAnsiEncoding codes 0x20 to 0xFF (0 where the encoding
// has no character), in thousandths of the font size.
constexpr std::array<short, 224> kHelveticaWidths = {
    278,  278, 355, 556, 556,  889, 667, 191, 333, 333, 389, 584,  278, 333,  278,  278,  556, 556,
    556,  556, 556, 556, 556,  556, 556, 556, 278, 278, 584, 584,  584, 556,  1015, 667,  667, 722,
    722,  667, 611, 778, 722,  278, 500, 667, 556, 833, 722, 778,  667, 778,  722,  667,  611, 722,
    667,  944, 667, 667, 611,  278, 278, 278, 469, 556, 333, 556,  556, 500,  556,  556,  278, 556,
    556,  222, 222, 500, 222,  833, 556, 556, 556, 556, 333, 500,  278, 556,  500,  722,  500, 500,
    500,  334, 260, 334, 584,  0,   556, 0,   222, 556, 333, 1000, 556, 556,  333,  1000, 667, 333,
    1000, 0,   611, 0,   0,    222, 222, 333, 333, 350, 556, 1000, 333, 1000, 500,  333,  944, 0,
    500,  667, 278, 333, 556,  556, 556, 556, 260, 556, 333, 737,  370, 556,  584,  333,  737, 333,
    400,  584, 333, 333, 333,  556, 537, 278, 333, 333, 365, 556,  834, 834,  834,  611,  667, 667,
    667,  667, 667, 667, 1000, 722, 667, 667, 667, 667, 278, 278,  278, 278,  722,  722,  778, 778,
    778,  778, 778, 584, 778,  722, 722, 722, 722, 667, 667, 611,  556, 556,  556,  556,  556, 556,
    889,  500, 556, 556, 556,  556, 278, 278, 278, 278, 556, 556,  556, 556,  556,  556,  556, 584,
    611,  556, 556, 556, 556,  500, 556, 500};

char32_t DecodeValid(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (bytes.size() == 1) {
    return lead;
  }
  char32_t c = lead & (0x7F >> bytes.size());
  for (std::size_t k = 1; k < bytes.size(); ++k) {
    c = (c << 6) | (static_cast<unsigned char>(bytes[k]) & 0x3F);
  }
  return c;
}

bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

std::string Hex4(unsigned value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {kHex[(value >> 12) & 0xF], kHex[(value >> 8) & 0xF], kHex[(value >> 4) & 0xF],
          kHex[value & 0xF]};
}

// Builds TJ arrays for shaped glyphs: each glyph is placed at the pen plus its offset, the pen
// moves on by the shaped advance, and where that differs from the glyph's own width the array
// gets a shift. A vertical offset (a mark above or below) becomes a text rise.
class GlyphShow {
public:
  explicit GlyphShow(int fontSize) : fontSize_(fontSize) {}

  void Add(const CaptionGlyph &glyph) {
    if (glyph.yOffset != rise_) {
      Close();
      rise_ = glyph.yOffset;
      out_ += PdfNumber(std::llround(rise_ * fontSize_ / 10.0)) + " Ts ";
    }
    const long long target = pen_ + glyph.xOffset;
    if (target != current_) {
      Open();
      CloseHex();
      array_ += " " + std::to_string(current_ - target) + " ";
    }
    Open();
    if (!hexOpen_) {
      array_ += "<";
      hexOpen_ = true;
    }
    array_ += Hex4(glyph.cid);
    current_ = target + glyph.width;
    pen_ += glyph.advance;
  }

  // Ends the current array (before a font change or at the end of the caption).
  void Close() {
    if (arrayOpen_) {
      CloseHex();
      out_ += "[" + array_ + "] TJ ";
      array_.clear();
      arrayOpen_ = false;
    }
  }

  std::string Finish() {
    Close();
    if (rise_ != 0) {
      out_ += "0 Ts ";
    }
    return out_;
  }

  void Append(const std::string &text) { out_ += text; }

private:
  void Open() { arrayOpen_ = true; }
  void CloseHex() {
    if (hexOpen_) {
      array_ += ">";
      hexOpen_ = false;
    }
  }

  std::string out_;
  std::string array_;
  bool arrayOpen_ = false;
  bool hexOpen_ = false;
  long long pen_ = 0;     // where the shaping puts the next glyph's origin
  long long current_ = 0; // where the text position stands
  int rise_ = 0;
  int fontSize_;
};

} // namespace

std::u32string CaptionCharacters(std::string_view utf8) {
  std::u32string text;
  while (!utf8.empty()) {
    const std::size_t length = Utf8CharLength(utf8);
    if (length == 0) {
      text += kReplacement;
      utf8.remove_prefix(1);
      continue;
    }
    const char32_t c = DecodeValid(utf8.substr(0, length));
    text += IsControl(c) ? kReplacement : c;
    utf8.remove_prefix(length);
  }
  return text;
}

std::string ToUtf8(const std::u32string &text) {
  std::string out;
  for (const char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

int HelveticaWidth(const std::u32string &text) {
  int width = 0;
  for (const char32_t c : text) {
    unsigned char code = WinAnsiCode(c);
    if (code == 0) {
      code = '?';
    }
    width += kHelveticaWidths[code - 0x20];
  }
  return width;
}

std::u32string ShortenCaption(const std::u32string &text,
                              const std::function<bool(const std::u32string &)> &fits) {
  if (fits(text)) {
    return text;
  }
  // The extension is kept whole unless it is itself too long to leave room.
  const std::size_t dot = text.rfind('.');
  const bool hasExtension = dot != std::u32string::npos && dot > 0 && text.size() - dot <= 12;
  for (const bool keepExtension : {true, false}) {
    if (keepExtension && !hasExtension) {
      continue;
    }
    const std::u32string stem = keepExtension ? text.substr(0, dot) : text;
    const std::u32string extension = keepExtension ? text.substr(dot) : std::u32string();
    // `kept` characters of the stem: the first half from its start, the rest from its end.
    auto candidate = [&](std::size_t kept) {
      std::size_t head = (kept + 1) / 2;
      std::size_t tail = stem.size() - kept / 2;
      while (head > 0 && head < stem.size() && IsCombining(stem[head])) {
        --head;
      }
      while (tail < stem.size() && IsCombining(stem[tail])) {
        ++tail;
      }
      return stem.substr(0, head) + kEllipsis + stem.substr(tail) + extension;
    };
    if (!fits(candidate(0))) {
      continue;
    }
    // The largest count that fits; widths grow with the count, so a binary search finds it.
    std::size_t low = 0;
    std::size_t high = stem.empty() ? 0 : stem.size() - 1;
    while (low < high) {
      const std::size_t middle = (low + high + 1) / 2;
      if (fits(candidate(middle))) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    return candidate(low);
  }
  return std::u32string(1, kEllipsis);
}

std::string CaptionWriter::Draw(const std::string &caption, std::int64_t x, std::int64_t baseline,
                                int maxWidth, int fontSize) {
  const std::u32string characters = CaptionCharacters(caption);
  const std::int64_t limit = std::int64_t{maxWidth} * 1000;
  const std::string start = " 0 g 0 Tc 0 Tw " + PdfNumber(x) + " " + PdfNumber(baseline) + " Td ";
  const bool winAnsi = std::all_of(characters.begin(), characters.end(),
                                   [](char32_t c) { return WinAnsiCode(c) != 0; });
  if (!winAnsi) {
    const std::u32string shown = ShortenCaption(characters, [&](const std::u32string &text) {
      return std::int64_t{CaptionWidth(fonts_.Shape(text))} * fontSize <= limit;
    });
    std::vector<CaptionRun> runs = fonts_.Shape(shown);
    if (!runs.empty()) {
      fonts_.Use(runs);
      return DrawShaped(runs, start, fontSize);
    }
    // No usable font is installed at all: Helvetica shows what WinAnsi has, "?" for the rest.
  }
  const std::u32string shown = ShortenCaption(characters, [&](const std::u32string &text) {
    return std::int64_t{HelveticaWidth(text)} * fontSize <= limit;
  });
  pageStandard_ = true;
  return std::string("BT /") + PdfDocument::kFontName + " " + PdfNumber(fontSize * 100) + " Tf" +
         start + PdfTextString(shown == characters ? caption : ToUtf8(shown)) + " Tj ET\n";
}

std::string CaptionWriter::DrawShaped(const std::vector<CaptionRun> &runs, const std::string &start,
                                      int fontSize) {
  GlyphShow show(fontSize);
  int current = -1;
  for (const CaptionRun &run : runs) {
    auto known = embedded_.find(run.font);
    if (known == embedded_.end()) {
      known = embedded_.emplace(run.font, document_.AddEmbeddedFont()).first;
    }
    pageEmbedded_.insert(known->second);
    if (known->second != current) {
      show.Close();
      show.Append("/" + PdfDocument::EmbeddedFontName(known->second) + " " +
                  PdfNumber(fontSize * 100) + " Tf" + (current < 0 ? start : " "));
      current = known->second;
    }
    for (const CaptionGlyph &glyph : run.glyphs) {
      show.Add(glyph);
    }
  }
  return "BT " + show.Finish() + "ET\n";
}

bool CaptionWriter::TakeUsesStandardFont() {
  return std::exchange(pageStandard_, false);
}

std::vector<int> CaptionWriter::TakeEmbeddedFonts() {
  std::vector<int> fonts(pageEmbedded_.begin(), pageEmbedded_.end());
  pageEmbedded_.clear();
  return fonts;
}

void CaptionWriter::Finish() {
  for (const auto &[font, number] : embedded_) {
    document_.SetEmbeddedFont(number, fonts_.Embed(font));
  }
}

} // namespace lumora

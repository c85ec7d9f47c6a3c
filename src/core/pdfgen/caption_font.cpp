// Font loading, shaping (HarfBuzz) and subsetting (HarfBuzz's subsetter) for the
// captions that Helvetica with WinAnsiEncoding cannot show.
#include "pdfgen/caption_font.h"

#include "common/errors.h"
#include "common/file_system.h"
#include "pdfgen/library_handle.h"
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace lumora {

namespace {

using BlobHandle = LibraryHandle<hb_blob_t, hb_blob_destroy>;
using FaceHandle = LibraryHandle<hb_face_t, hb_face_destroy>;
using FontHandle = LibraryHandle<hb_font_t, hb_font_destroy>;
using BufferHandle = LibraryHandle<hb_buffer_t, hb_buffer_destroy>;
using SubsetInputHandle = LibraryHandle<hb_subset_input_t, hb_subset_input_destroy>;
using SubsetPlanHandle = LibraryHandle<hb_subset_plan_t, hb_subset_plan_destroy>;

hb_unicode_general_category_t Category(char32_t c) {
  return hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
}

bool IsLetter(char32_t c) {
  switch (Category(c)) {
  case HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER:
  case HB_UNICODE_GENERAL_CATEGORY_MODIFIER_LETTER:
  case HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER:
  case HB_UNICODE_GENERAL_CATEGORY_TITLECASE_LETTER:
  case HB_UNICODE_GENERAL_CATEGORY_UPPERCASE_LETTER:
    return true;
  default:
    return false;
  }
}

// Hebrew, Arabic and the other right-to-left blocks.
bool IsRightToLeft(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
         (c >= 0x1E800 && c <= 0x1EFFF);
}

int BigEndian16(const char *p) {
  return static_cast<std::int16_t>((static_cast<unsigned char>(p[0]) << 8) |
                                   static_cast<unsigned char>(p[1]));
}

struct Font {
  std::string file;
  int index = 0;
  FaceHandle face;
  FontHandle font;
  unsigned upem = 1000;
  // The codes drawn so far: their glyphs, widths and the characters they show.
  std::map<std::uint16_t, std::uint16_t> glyphs;
  std::map<std::uint16_t, int> widths;
  std::map<std::uint16_t, std::u32string> text;
  std::map<std::pair<std::uint16_t, std::u32string>, std::uint16_t> codes;
  unsigned nextCode = 0; // the first code past the font's glyph numbers not yet given out

  // The code showing `glyph` as `characters`.
  std::uint16_t CodeFor(std::uint16_t glyph, const std::u32string &characters) {
    if (characters.empty()) {
      return glyph;
    }
    const auto known = codes.find({glyph, characters});
    if (known != codes.end()) {
      return known->second;
    }
    std::uint16_t code = glyph;
    const auto shown = text.find(glyph);
    if (shown != text.end() && !shown->second.empty() && nextCode <= 0xFFFF) {
      code = static_cast<std::uint16_t>(nextCode++);
    }
    codes[{glyph, characters}] = code;
    if (text[code].empty()) {
      text[code] = characters;
    }
    return code;
  }

  bool Covers(char32_t c) const {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(font.get(), c, &glyph) != 0;
  }
  int Thousandths(hb_position_t value) const {
    return static_cast<int>(std::lround(static_cast<double>(value) * 1000.0 / upem));
  }
};

// The embedding level of each character (0: left to right, 1: right to left), a short form of
// the Unicode bidirectional algorithm that is enough for file names. The paragraph is left to
// right, like the book whose captions start at the band's left edge (so "صورة.jpg" shows the
// word, then ".jpg" to its right). Right-to-left letters are level 1, other letters and digits
// level 0; spaces and punctuation take the level of the letters on both sides where these
// agree, the paragraph's otherwise; marks follow their base.
std::vector<int> BidiLevels(const std::u32string &text) {
  enum class Kind { Left, Right, Neutral };
  std::vector<Kind> kinds(text.size(), Kind::Neutral);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (IsCombining(c)) {
      kinds[i] = i > 0 ? kinds[i - 1] : Kind::Neutral;
    } else if (IsLetter(c)) {
      kinds[i] = IsRightToLeft(c) ? Kind::Right : Kind::Left;
    } else if (Category(c) == HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER) {
      kinds[i] = Kind::Left;
    }
  }
  const Kind paragraph = Kind::Left;
  auto level = [](Kind kind) { return kind == Kind::Right ? 1 : 0; };
  std::vector<int> levels(text.size(), 0);
  Kind before = paragraph;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (kinds[i] != Kind::Neutral) {
      before = kinds[i];
      levels[i] = level(kinds[i]);
      continue;
    }
    Kind after = paragraph;
    for (std::size_t j = i + 1; j < text.size(); ++j) {
      if (kinds[j] != Kind::Neutral) {
        after = kinds[j];
        break;
      }
    }
    levels[i] = before == after ? level(before) : 0;
  }
  return levels;
}

// Runs in logical order, each with its level, into visual order: from the highest level down,
// every stretch of runs at that level or above is reversed (HarfBuzz has already put the glyphs
// of each right-to-left run in visual order).
void ReorderRuns(std::vector<CaptionRun> &runs, std::vector<int> levels) {
  const int highest = levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
  for (int level = highest; level >= 1; --level) {
    for (std::size_t i = 0; i < runs.size();) {
      if (levels[i] < level) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < runs.size() && levels[end] >= level) {
        ++end;
      }
      std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i),
                   runs.begin() + static_cast<std::ptrdiff_t>(end));
      std::reverse(levels.begin() + static_cast<std::ptrdiff_t>(i),
                   levels.begin() + static_cast<std::ptrdiff_t>(end));
      i = end;
    }
  }
}

// Six capital letters naming a subset, from what it holds, so that the same book gets the same
// name every time and different subsets of a font get different names.
std::string SubsetTag(const std::string &name,
                      const std::map<std::uint16_t, std::uint16_t> &glyphs) {
  std::uint64_t hash = 1469598103934665603ULL;
  auto mix = [&hash](unsigned byte) {
    hash ^= byte & 0xFF;
    hash *= 1099511628211ULL;
  };
  for (const char c : name) {
    mix(static_cast<unsigned char>(c));
  }
  for (const auto &[code, glyph] : glyphs) {
    mix(code >> 8);
    mix(code);
    mix(glyph >> 8);
    mix(glyph);
  }
  std::string tag(6, 'A');
  for (char &c : tag) {
    c = static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  return tag;
}

// The font's PostScript name, reduced to characters a PDF name may hold as they stand.
std::string PostScriptName(hb_face_t *face) {
  char buffer[64] = {};
  unsigned size = sizeof buffer;
  hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size, buffer);
  std::string name;
  for (const char *p = buffer; *p != '\0'; ++p) {
    const char c = *p;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_') {
      name += c;
    }
  }
  return name.empty() ? "CaptionFont" : name;
}

} // namespace

bool IsCombining(char32_t c) {
  switch (Category(c)) {
  case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
  case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
  case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
    return true;
  default:
    // Joiners and variation selectors belong to the character before them.
    return c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xE0100 && c <= 0xE01EF);
  }
}

int CaptionWidth(const std::vector<CaptionRun> &runs) {
  int width = 0;
  for (const CaptionRun &run : runs) {
    for (const CaptionGlyph &glyph : run.glyphs) {
      width += glyph.advance;
    }
  }
  return width;
}

struct CaptionFonts::Impl {
  std::unique_ptr<FontCatalog> catalog;
  bool searched = false; // the preferred families looked up
  std::vector<std::unique_ptr<Font>> fonts;
  std::vector<int> preferred;
  std::map<char32_t, int> fallback; // character -> font, -1 when no installed font has it

  // Opens a TrueType font file (FontFile2 holds glyf outlines only). -1 when unusable. The
  // bytes are read through the file layer, which takes UTF-8 paths on every system.
  int Load(const FontFace &face) {
    for (std::size_t k = 0; k < fonts.size(); ++k) {
      if (fonts[k]->file == face.file && fonts[k]->index == face.index) {
        return static_cast<int>(k);
      }
    }
    auto bytes = std::make_unique<std::vector<unsigned char>>();
    try {
      ReadWholeFile(face.file, *bytes);
    } catch (const LumoraError &) {
      return -1;
    }
    // The blob owns the bytes from here on; it frees them itself when it cannot be made.
    auto *owned = bytes.release();
    BlobHandle blob(hb_blob_create_or_fail(
        reinterpret_cast<const char *>(owned->data()), static_cast<unsigned>(owned->size()),
        HB_MEMORY_MODE_READONLY, owned,
        [](void *p) { delete static_cast<std::vector<unsigned char> *>(p); }));
    if (!blob) {
      return -1;
    }
    FaceHandle hbFace(hb_face_create(blob.get(), static_cast<unsigned>(face.index)));
    BlobHandle glyf(hb_face_reference_table(hbFace.get(), HB_TAG('g', 'l', 'y', 'f')));
    if (hb_blob_get_length(glyf.get()) == 0) {
      return -1;
    }
    auto font = std::make_unique<Font>();
    font->file = face.file;
    font->index = face.index;
    font->upem = std::max(1u, hb_face_get_upem(hbFace.get()));
    font->nextCode = hb_face_get_glyph_count(hbFace.get());
    font->font.reset(hb_font_create(hbFace.get()));
    font->face = std::move(hbFace);
    fonts.push_back(std::move(font));
    return static_cast<int>(fonts.size() - 1);
  }

  void Search() {
    if (searched) {
      return;
    }
    searched = true;
    if (!catalog) {
      catalog = InstalledFonts();
    }
    for (const FontFace &face : catalog->PreferredFaces()) {
      const int font = Load(face);
      if (font >= 0 && std::find(preferred.begin(), preferred.end(), font) == preferred.end()) {
        preferred.push_back(font);
      }
    }
  }

  // The first installed TrueType font that has the character, as the catalog ranks them.
  int Fallback(char32_t c) {
    const auto known = fallback.find(c);
    if (known != fallback.end()) {
      return known->second;
    }
    int chosen = -1;
    for (const FontFace &face : catalog->FacesWith(c)) {
      const int font = Load(face);
      if (font >= 0 && fonts[static_cast<std::size_t>(font)]->Covers(c)) {
        chosen = font;
        break;
      }
    }
    fallback[c] = chosen;
    return chosen;
  }

  int FontFor(char32_t c) {
    for (const int font : preferred) {
      if (fonts[static_cast<std::size_t>(font)]->Covers(c)) {
        return font;
      }
    }
    return Fallback(c);
  }

  // One font per character: the whole caption in one font where a preferred font covers it;
  // otherwise letters take the first font that has them, and marks, digits, spaces and
  // punctuation stay with the font before them where it has them. A character no font has
  // stays with the font around it and shows its missing-glyph box.
  std::vector<int> ChooseFonts(const std::u32string &text) {
    for (const int font : preferred) {
      const Font &f = *fonts[static_cast<std::size_t>(font)];
      if (std::all_of(text.begin(), text.end(), [&f](char32_t c) { return f.Covers(c); })) {
        return std::vector<int>(text.size(), font);
      }
    }
    std::vector<int> chosen(text.size(), -1);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char32_t c = text[i];
      const int previous = i > 0 ? chosen[i - 1] : -1;
      if (previous >= 0 &&
          (IsCombining(c) ||
           (!IsLetter(c) && fonts[static_cast<std::size_t>(previous)]->Covers(c)))) {
        chosen[i] = previous;
        continue;
      }
      chosen[i] = FontFor(c);
      if (chosen[i] < 0) {
        chosen[i] = previous;
      }
    }
    // Leading characters no font has take the first font found after them.
    int first = -1;
    for (const int font : chosen) {
      if (font >= 0) {
        first = font;
        break;
      }
    }
    if (first < 0 && !preferred.empty()) {
      first = preferred.front();
    }
    for (int &font : chosen) {
      if (font >= 0) {
        break;
      }
      font = first;
    }
    return chosen;
  }

  CaptionRun ShapeRun(const std::u32string &text, std::size_t start, std::size_t length, int font,
                      bool rtl) {
    const Font &f = *fonts[static_cast<std::size_t>(font)];
    BufferHandle buffer(hb_buffer_create());
    // The whole caption goes in as context, so that letters join across run boundaries.
    hb_buffer_add_utf32(buffer.get(), reinterpret_cast<const std::uint32_t *>(text.data()),
                        static_cast<int>(text.size()), static_cast<unsigned>(start),
                        static_cast<int>(length));
    hb_buffer_set_direction(buffer.get(), rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer.get());
    hb_shape(f.font.get(), buffer.get(), nullptr, 0);

    unsigned count = 0;
    const hb_glyph_info_t *infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t *positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
    std::set<std::size_t> clusters;
    for (unsigned k = 0; k < count; ++k) {
      clusters.insert(infos[k].cluster);
    }
    CaptionRun run;
    run.font = font;
    std::set<std::size_t> named;
    for (unsigned k = 0; k < count; ++k) {
      CaptionGlyph glyph;
      glyph.gid = static_cast<std::uint16_t>(infos[k].codepoint);
      glyph.width = f.Thousandths(hb_font_get_glyph_h_advance(f.font.get(), infos[k].codepoint));
      glyph.advance = f.Thousandths(positions[k].x_advance);
      glyph.xOffset = f.Thousandths(positions[k].x_offset);
      glyph.yOffset = f.Thousandths(positions[k].y_offset);
      // A cluster's characters go with its first glyph in visual order.
      const std::size_t cluster = infos[k].cluster;
      if (named.insert(cluster).second) {
        const auto next = clusters.upper_bound(cluster);
        const std::size_t end = next == clusters.end() ? start + length : *next;
        glyph.text = text.substr(cluster, end - cluster);
      }
      run.glyphs.push_back(std::move(glyph));
    }
    return run;
  }
};

CaptionFonts::CaptionFonts() : impl_(std::make_unique<Impl>()) {}
CaptionFonts::CaptionFonts(std::unique_ptr<FontCatalog> catalog) : impl_(std::make_unique<Impl>()) {
  impl_->catalog = std::move(catalog);
}
CaptionFonts::~CaptionFonts() = default;

std::vector<CaptionRun> CaptionFonts::Shape(const std::u32string &text) {
  impl_->Search();
  if (text.empty()) {
    return {};
  }
  const std::vector<int> fonts = impl_->ChooseFonts(text);
  if (fonts.front() < 0) {
    return {}; // no usable font installed at all
  }
  const std::vector<int> levels = BidiLevels(text);
  std::vector<CaptionRun> runs;
  std::vector<int> runLevels;
  std::size_t start = 0;
  for (std::size_t i = 1; i <= text.size(); ++i) {
    if (i == text.size() || fonts[i] != fonts[start] || levels[i] != levels[start]) {
      runs.push_back(impl_->ShapeRun(text, start, i - start, fonts[start], levels[start] % 2 == 1));
      runLevels.push_back(levels[start]);
      start = i;
    }
  }
  ReorderRuns(runs, runLevels);
  return runs;
}

void CaptionFonts::Use(std::vector<CaptionRun> &runs) {
  for (CaptionRun &run : runs) {
    Font &font = *impl_->fonts.at(static_cast<std::size_t>(run.font));
    for (CaptionGlyph &glyph : run.glyphs) {
      glyph.cid = font.CodeFor(glyph.gid, glyph.text);
      font.glyphs[glyph.cid] = glyph.gid;
      font.widths[glyph.cid] = glyph.width;
    }
  }
}

int CaptionFonts::FontCount() const {
  return static_cast<int>(impl_->fonts.size());
}

EmbeddedFontData CaptionFonts::Embed(int font) const {
  const Font &f = *impl_->fonts.at(static_cast<std::size_t>(font));
  SubsetInputHandle input(hb_subset_input_create_or_fail());
  if (!input) {
    throw LumoraError("Out of memory while subsetting a caption font");
  }
  hb_set_t *glyphs = hb_subset_input_glyph_set(input.get());
  hb_set_add(glyphs, 0);
  for (const auto &entry : f.glyphs) {
    hb_set_add(glyphs, entry.second);
  }
  // The PDF draws glyphs by number: no layout tables (whose closure would pull in more glyphs)
  // and no hinting; the missing-glyph box keeps its outline, which the subsetter would drop.
  hb_set_t *drop = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const char *tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern", "morx", "mort",
                          "kerx", "feat", "trak", "hdmx", "VDMX", "LTSH", "DSIG", "gasp"}) {
    hb_set_add(drop, hb_tag_from_string(tag, 4));
  }
  hb_subset_input_set_flags(input.get(),
                            HB_SUBSET_FLAGS_NO_HINTING | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);

  SubsetPlanHandle plan(hb_subset_plan_create_or_fail(f.face.get(), input.get()));
  FaceHandle subset(plan ? hb_subset_plan_execute_or_fail(plan.get()) : nullptr);
  if (!subset) {
    throw LumoraError("Cannot subset the caption font " + f.file);
  }
  BlobHandle blob(hb_face_reference_blob(subset.get()));
  unsigned size = 0;
  const char *data = hb_blob_get_data(blob.get(), &size);
  if (size == 0) {
    throw LumoraError("Cannot subset the caption font " + f.file);
  }

  EmbeddedFontData out;
  const std::string name = PostScriptName(f.face.get());
  out.baseFont = SubsetTag(name, f.glyphs) + "+" + name;
  out.fontFile.assign(data, data + size);
  const hb_map_t *oldToNew = hb_subset_plan_old_to_new_glyph_mapping(plan.get());
  const std::uint16_t last = f.glyphs.empty() ? 0 : f.glyphs.rbegin()->first;
  out.cidToGid.assign(std::size_t{last} + 1, 0);
  for (const auto &entry : f.glyphs) {
    const hb_codepoint_t mapped = hb_map_get(oldToNew, entry.second);
    out.cidToGid[entry.first] =
        mapped == HB_MAP_VALUE_INVALID ? 0 : static_cast<std::uint16_t>(mapped);
  }
  out.widths = f.widths;
  out.toUnicode = f.text;

  BlobHandle head(hb_face_reference_table(f.face.get(), HB_TAG('h', 'e', 'a', 'd')));
  unsigned headSize = 0;
  const char *headData = hb_blob_get_data(head.get(), &headSize);
  if (headSize >= 44) {
    for (int k = 0; k < 4; ++k) {
      out.bbox[k] = f.Thousandths(BigEndian16(headData + 36 + 2 * k));
    }
  }
  hb_position_t value = 0;
  hb_ot_metrics_get_position_with_fallback(f.font.get(), HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER,
                                           &value);
  out.ascent = f.Thousandths(value);
  hb_ot_metrics_get_position_with_fallback(f.font.get(), HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER,
                                           &value);
  out.descent = f.Thousandths(value);
  hb_ot_metrics_get_position_with_fallback(f.font.get(), HB_OT_METRICS_TAG_CAP_HEIGHT, &value);
  out.capHeight = f.Thousandths(value);
  return out;
}

} // namespace lumora

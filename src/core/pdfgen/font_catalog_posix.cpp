// The installed fonts as fontconfig lists them.
#include "pdfgen/font_catalog.h"

#include "pdfgen/library_handle.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <optional>

namespace lumora {

namespace {

using ConfigHandle = LibraryHandle<FcConfig, FcConfigDestroy>;
using PatternHandle = LibraryHandle<FcPattern, FcPatternDestroy>;
using FontSetHandle = LibraryHandle<FcFontSet, FcFontSetDestroy>;
using CharSetHandle = LibraryHandle<FcCharSet, FcCharSetDestroy>;

// Tried in this order for every letter: DejaVu Sans covers Latin, Greek, Cyrillic, Arabic and
// Hebrew; Droid Sans Fallback covers Han, Kana and Hangul.
constexpr const char *kPreferredFamilies[] = {"DejaVu Sans", "Droid Sans Fallback"};

// The file and face of a fontconfig match.
std::optional<FontFace> FaceOf(FcPattern *match) {
  FcChar8 *file = nullptr;
  int index = 0;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
    return std::nullopt;
  }
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  return FontFace{reinterpret_cast<const char *>(file), index};
}

class FontconfigCatalog : public FontCatalog {
public:
  std::vector<FontFace> PreferredFaces() override {
    std::vector<FontFace> faces;
    if (!Config()) {
      return faces;
    }
    for (const char *family : kPreferredFamilies) {
      PatternHandle pattern(FcPatternCreate());
      FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>(family));
      FcConfigSubstitute(config_.get(), pattern.get(), FcMatchPattern);
      FcDefaultSubstitute(pattern.get());
      FcResult result = FcResultNoMatch;
      PatternHandle match(FcFontMatch(config_.get(), pattern.get(), &result));
      if (!match) {
        continue;
      }
      // fontconfig always offers something; only the family asked for counts here.
      FcChar8 *found = nullptr;
      bool same = false;
      for (int n = 0; FcPatternGetString(match.get(), FC_FAMILY, n, &found) == FcResultMatch; ++n) {
        same = same || FcStrCmpIgnoreCase(found, reinterpret_cast<const FcChar8 *>(family)) == 0;
      }
      const std::optional<FontFace> face = same ? FaceOf(match.get()) : std::nullopt;
      if (face && std::find(faces.begin(), faces.end(), *face) == faces.end()) {
        faces.push_back(*face);
      }
    }
    return faces;
  }

  // Outline fonts whose character set has `c`, as fontconfig ranks them for a sans-serif.
  std::vector<FontFace> FacesWith(char32_t c) override {
    std::vector<FontFace> faces;
    if (!Config()) {
      return faces;
    }
    PatternHandle pattern(FcPatternCreate());
    CharSetHandle wanted(FcCharSetCreate());
    FcCharSetAddChar(wanted.get(), c);
    FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>("sans-serif"));
    FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
    FcConfigSubstitute(config_.get(), pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    FontSetHandle set(FcFontSort(config_.get(), pattern.get(), FcTrue, nullptr, &result));
    for (int k = 0; set && k < set->nfont; ++k) {
      FcCharSet *has = nullptr;
      if (FcPatternGetCharSet(set->fonts[k], FC_CHARSET, 0, &has) != FcResultMatch ||
          !FcCharSetHasChar(has, c)) {
        continue;
      }
      if (const std::optional<FontFace> face = FaceOf(set->fonts[k])) {
        faces.push_back(*face);
      }
    }
    return faces;
  }

private:
  // fontconfig's configuration and font list, loaded on first use.
  FcConfig *Config() {
    if (!loaded_) {
      loaded_ = true;
      config_.reset(FcInitLoadConfigAndFonts());
    }
    return config_.get();
  }

  bool loaded_ = false;
  ConfigHandle config_;
};

} // namespace

std::unique_ptr<FontCatalog> InstalledFonts() {
  return std::make_unique<FontconfigCatalog>();
}

} // namespace lumora

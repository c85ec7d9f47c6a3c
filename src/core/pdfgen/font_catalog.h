// Where the caption fonts come from: the installed fonts as the platform lists them (fontconfig on
// Linux, the fonts folders on Windows), ranked for what a caption needs. Only the lookup lives
// here; CaptionFonts opens, shapes with and subsets the fonts named.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace lumora {

// One face of an installed font file: a collection (.ttc) holds several, numbered from 0.
struct FontFace {
  std::string file; // UTF-8 path
  int index = 0;
  bool operator==(const FontFace &) const = default;
};

class FontCatalog {
public:
  virtual ~FontCatalog() = default;
  // The faces of the preferred families that are installed, most preferred first: every letter
  // is tried in these before any other font.
  virtual std::vector<FontFace> PreferredFaces() = 0;
  // Other installed faces that have a glyph for `c`, best first (the caller checks each with
  // the face's own character map before it takes it).
  virtual std::vector<FontFace> FacesWith(char32_t c) = 0;
};

// The fonts installed on this system. The preferred families are DejaVu Sans, then Droid Sans
// Fallback on Linux; Arial, Segoe UI, then the CJK families Microsoft YaHei, MS Gothic and
// Malgun Gothic on Windows.
std::unique_ptr<FontCatalog> InstalledFonts();

// The TrueType faces (glyf outlines; .ttf, .ttc or .otf files) directly in the given folders,
// read through the file layer. The families named in `preferred` come first, in that order, each
// with its regular face; every other face follows in folder order, then by file name. Folders
// that do not exist count as empty; files that are not fonts are passed over.
std::unique_ptr<FontCatalog> FontsInFolders(std::vector<std::string> folders,
                                            std::vector<std::string> preferred);

} // namespace lumora

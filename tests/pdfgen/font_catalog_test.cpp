// Caption fonts found in folders (the Windows way of listing installed fonts, which runs on every
// system) and the installed fonts of the system the tests run on.
#include "pdfgen/font_catalog.h"

#include "common/local_time.h"
#include "common/paths.h"
#include "pdfgen/caption_font.h"
#include "pdfgen/caption_text.h"
#include "pdfgen/pdf_document.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace lumora {
namespace {

using namespace lumora::testing;

// The build machine's fonts (Debian's fonts-dejavu-core and fonts-droid-fallback); Wine shows the
// Linux file system as drive Z:.
std::string HostFont(const std::string &name) {
#ifdef _WIN32
  return "Z:/usr/share/fonts/truetype/" + name;
#else
  return "/usr/share/fonts/truetype/" + name;
#endif
}

void Put32(std::string &out, std::size_t at, std::uint32_t value) {
  for (int k = 0; k < 4; ++k) {
    out[at + k] = static_cast<char>(value >> (24 - 8 * k));
  }
}

std::uint32_t Get(const std::string &in, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int k = 0; k < bytes; ++k) {
    value = (value << 8) | static_cast<unsigned char>(in[at + k]);
  }
  return value;
}

// A font collection (.ttc) holding the given TrueType fonts in order: each font's directory and
// tables are copied, the table offsets moved to where they land in the collection.
std::string Collection(const std::vector<std::string> &fonts) {
  std::string out = "ttcf";
  out.append(8 + 4 * fonts.size(), '\0');
  Put32(out, 4, 0x00010000);
  Put32(out, 8, static_cast<std::uint32_t>(fonts.size()));
  for (std::size_t f = 0; f < fonts.size(); ++f) {
    const std::string &font = fonts[f];
    const std::size_t directory = out.size();
    Put32(out, 12 + 4 * f, static_cast<std::uint32_t>(directory));
    const std::uint32_t tables = Get(font, 4, 2);
    out += font.substr(0, 12 + 16 * tables);
    for (std::uint32_t t = 0; t < tables; ++t) {
      const std::size_t record = 12 + 16 * t;
      while (out.size() % 4 != 0) {
        out += '\0';
      }
      Put32(out, directory + record + 8, static_cast<std::uint32_t>(out.size()));
      out += font.substr(Get(font, record + 8, 4), Get(font, record + 12, 4));
    }
  }
  return out;
}

class FontFolders : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *font : {"dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans-Bold.ttf",
                             "dejavu/DejaVuSansMono.ttf", "droid/DroidSansFallbackFull.ttf"}) {
      if (ReadBytes(HostFont(font)).empty()) {
        GTEST_SKIP() << HostFont(font) << " is missing (fonts-dejavu-core, fonts-droid-fallback)";
      }
    }
    // A non-ASCII folder name, which a narrow path in the ANSI code page would not reach.
    std::filesystem::create_directory(FsPath(system));
    std::filesystem::create_directory(FsPath(user));
    WriteBytes(AppendSeparator(system) + "DejaVuSans.ttf",
               ReadBytes(HostFont("dejavu/DejaVuSans.ttf")));
    // Sorts first: the family's regular face is preferred over the bold one all the same.
    WriteBytes(AppendSeparator(system) + "a-bold.ttf",
               ReadBytes(HostFont("dejavu/DejaVuSans-Bold.ttf")));
    WriteBytes(AppendSeparator(system) + "broken.ttf", "not a font at all");
    WriteBytes(AppendSeparator(system) + "readme.txt",
               ReadBytes(HostFont("dejavu/DejaVuSansMono.ttf")));
    WriteBytes(AppendSeparator(user) + "cjk.TTC",
               Collection({ReadBytes(HostFont("dejavu/DejaVuSansMono.ttf")),
                           ReadBytes(HostFont("droid/DroidSansFallbackFull.ttf"))}));
  }

  TempFolder folder;
  const std::string system = folder / "Fonts \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE5\xAD\x97";
  const std::string user = folder / "user";
  const std::string sans = AppendSeparator(system) + "DejaVuSans.ttf";
  const std::string bold = AppendSeparator(system) + "a-bold.ttf";
  const std::string cjk = AppendSeparator(user) + "cjk.TTC";
};

TEST_F(FontFolders, PreferredFamiliesInOrderThenEveryFaceWithTheCharacter) {
  const auto catalog = FontsInFolders({system, folder / "missing", user},
                                      {"Droid Sans Fallback", "No Such Family", "dejavu sans"});
  EXPECT_EQ(catalog->PreferredFaces(), (std::vector<FontFace>{{cjk, 1}, {sans, 0}}));
  const struct {
    char32_t c;
    std::vector<FontFace> faces; // besides the preferred ones, in folder and name order
  } cases[] = {
      {U'A', {{bold, 0}, {cjk, 0}}},
      {U'\u2500', {{bold, 0}, {cjk, 0}}}, // box drawing: DejaVu, not Droid
      {U'\u65E5', {}},                    // 日: only in Droid Sans Fallback, a preferred face
      {U'\U00010000', {}},                // in no font
  };
  for (const auto &c : cases) {
    EXPECT_EQ(catalog->FacesWith(c.c), c.faces) << static_cast<unsigned>(c.c);
  }
}

// The faces found are opened, shaped with and subset: Greek from the first folder's DejaVu Sans,
// Han from the second face of the collection; a character no font has shows the missing-glyph box
// of the font around it.
TEST_F(FontFolders, CaptionsAreShapedAndSubsetFromTheFoundFiles) {
  CaptionFonts fonts(FontsInFolders({system, user}, {"DejaVu Sans"}));
  const struct {
    std::u32string text;
    int glyphs;
    int boxes; // glyph 0
  } cases[] = {
      {U"\u0391\u03B8\u03AE\u03BD\u03B1", 5, 0}, // Αθήνα
      {U"\u6771\u4EAC", 2, 0},                   // 東京
      {U"a\U00010000b", 3, 1},
  };
  for (const auto &c : cases) {
    std::vector<CaptionRun> runs = fonts.Shape(c.text);
    ASSERT_FALSE(runs.empty());
    int glyphs = 0, boxes = 0;
    for (const CaptionRun &run : runs) {
      for (const CaptionGlyph &glyph : run.glyphs) {
        ++glyphs;
        boxes += glyph.gid == 0 ? 1 : 0;
      }
    }
    EXPECT_EQ(glyphs, c.glyphs);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_GT(CaptionWidth(runs), 0);
    fonts.Use(runs);
  }
  ASSERT_EQ(fonts.FontCount(), 2); // DejaVu Sans, then Droid Sans Fallback from the collection
  const std::string names[] = {"+DejaVuSans", "+DroidSansFallback"};
  for (int font = 0; font < 2; ++font) {
    const EmbeddedFontData data = fonts.Embed(font);
    EXPECT_NE(data.baseFont.find(names[font]), std::string::npos) << data.baseFont;
    ASSERT_GE(data.fontFile.size(), 12u);
    EXPECT_EQ(Get(std::string(data.fontFile.begin(), data.fontFile.begin() + 4), 0, 4),
              0x00010000u);
    EXPECT_LT(data.fontFile.size(), 60000u); // a subset, not the 4 MB font
  }
}

// Without any font the captions are left to Helvetica ("?" for what WinAnsi lacks).
TEST_F(FontFolders, NoFontAtAllShapesNothing) {
  CaptionFonts fonts(
      FontsInFolders({folder / "missing", AppendSeparator(user) + "none"}, {"DejaVu Sans"}));
  EXPECT_TRUE(fonts.Shape(U"\u0391\u6771").empty());
  EXPECT_EQ(fonts.FontCount(), 0);
}

// Windows: the fonts installed for the current user alone count as installed fonts
// (%LOCALAPPDATA%\Microsoft\Windows\Fonts).
TEST_F(FontFolders, TheUsersOwnFontsFolderCounts) {
#ifndef _WIN32
  GTEST_SKIP() << "fontconfig finds the installed fonts here; the fonts folders are Windows'";
#else
  const std::string appData = folder / "AppData \xCE\x9B";
  const std::string fonts = appData + "\\Microsoft\\Windows\\Fonts";
  std::filesystem::create_directories(FsPath(fonts));
  WriteBytes(fonts + "\\DejaVuSans.ttf", ReadBytes(sans));
  const std::wstring wide =
      std::filesystem::path(std::u8string(appData.begin(), appData.end())).wstring();
  std::wstring before(32768, L'\0');
  before.resize(GetEnvironmentVariableW(L"LOCALAPPDATA", before.data(), 32768));
  SetEnvironmentVariableW(L"LOCALAPPDATA", wide.c_str());
  const std::vector<FontFace> faces = InstalledFonts()->FacesWith(U'\u0391');
  CaptionFonts captions;
  const bool shaped = !captions.Shape(U"\u0391\u03B8\u03AE\u03BD\u03B1").empty();
  SetEnvironmentVariableW(L"LOCALAPPDATA", before.empty() ? nullptr : before.c_str());
  EXPECT_NE(std::find(faces.begin(), faces.end(), FontFace{fonts + "\\DejaVuSans.ttf", 0}),
            faces.end());
  EXPECT_TRUE(shaped);
#endif
}

// The captions of this system's own fonts: Greek and CJK captions are drawn with an embedded font
// where an installed one has the letters, and in Helvetica with "?" where none has. A fresh Wine
// prefix's C:\windows\Fonts holds no font files (Wine's own fonts stay in its installation), so
// under Wine this is the Helvetica case unless the user's fonts folder has one.
TEST(InstalledFonts, GreekAndCjkCaptionsFindAFontOrFallBackToHelvetica) {
  const struct {
    const char *caption;
    char32_t letter;
    const char *fallback;
  } cases[] = {
      {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1.jpg", U'\u0391', "(?????.jpg) Tj"},
      {"\xE6\x9D\xB1\xE4\xBA\xAC.jpg", U'\u6771', "(??.jpg) Tj"},
  };
  PdfDocument document(LocalDateTime{2024, 5, 6, 7, 8, 9});
  CaptionWriter writer(document);
  const auto catalog = InstalledFonts();
  bool anyEmbedded = false;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.caption);
    // A caption is drawn with an installed font as soon as there is any: the letters it lacks
    // show its missing-glyph box.
    const bool installed =
        !catalog->PreferredFaces().empty() || !catalog->FacesWith(c.letter).empty();
    const std::string drawn = writer.Draw(c.caption, 3300, 4395, 530);
    if (installed) {
      EXPECT_EQ(drawn.find("/F1 "), std::string::npos) << drawn;
      EXPECT_NE(drawn.find("/C1 13 Tf"), std::string::npos) << drawn;
      anyEmbedded = true;
    } else {
      EXPECT_NE(drawn.find("/F1 13 Tf"), std::string::npos) << drawn;
      EXPECT_NE(drawn.find(c.fallback), std::string::npos) << drawn;
    }
  }
  EXPECT_EQ(writer.TakeEmbeddedFonts().empty(), !anyEmbedded);
  writer.Finish(); // subsets the fonts drawn with
}

} // namespace
} // namespace lumora

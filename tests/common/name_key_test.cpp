// NameKey: the names that are one file on Windows, macOS and exFAT have one key, in every script
// and in both Unicode forms; names that are two files there keep two keys.
#include "common/name_key.h"

#include <gtest/gtest.h>

#include <string>

namespace lumora {
namespace {

struct NamePair {
  const char *what;
  std::string a;
  std::string b;
};

TEST(NameKey, CaseAndNormalisationTwinsShareOneKey) {
  const NamePair twins[] = {
      {"ASCII", "Photo.JPG", "photo.jpg"},
      {"Latin, composed", "\xC3\x89t\xC3\xA9.png", "\xC3\xA9t\xC3\xA9.png"}, // Été été
      {"Latin, composed and decomposed", "\xC3\xA9t\xC3\xA9.png", "e\xCC\x81te\xCC\x81.png"},
      {"Latin, upper decomposed", "E\xCC\x81t\xC3\xA9.png", "\xC3\xA9t\xC3\xA9.png"},
      {"Greek", "\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1",
       "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1"},
      {"Greek final sigma", "\xCE\xB9\xCF\x82", "\xCE\x99\xCE\xA3"},                // ις ΙΣ
      {"Cyrillic", "\xD0\x96\xD0\xB8\xD0\xB2.jpg", "\xD0\xB6\xD0\xB8\xD0\xB2.jpg"}, // Жив жив
      {"Armenian", "\xD4\xB1.jpg", "\xD5\xA1.jpg"},                                 // Ա ա
      {"Turkish dotless", "\xC4\xB0", "i\xCC\x87"}, // İ is I + dot above, as NFD writes it
      {"Hangul syllable and its letters", "\xED\x95\x9C.jpg",
       "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB.jpg"},
      {"marks in either order", "a\xCC\xA3\xCC\x81", "a\xCC\x81\xCC\xA3"},
      {"Angstrom sign", "\xE2\x84\xAB", "\xC3\xA5"}, // Å (U+212B) and å
  };
  for (const NamePair &t : twins) {
    EXPECT_EQ(NameKey(t.a), NameKey(t.b)) << t.what;
  }
}

TEST(NameKey, DifferentNamesKeepDifferentKeys) {
  const NamePair others[] = {
      {"letters", "photo.jpg", "photp.jpg"},
      {"accent or none", "\xC3\xA9t\xC3\xA9.png", "ete.png"},
      {"two different accents", "\xC3\xA9.png", "\xC3\xA8.png"},
      {"same marks, other letters", "a\xCC\x81", "o\xCC\x81"},
      {"bytes that are no UTF-8", "\xFF.jpg", "\xFE.jpg"},
      {"a stray byte and a letter", "\xC3.jpg", "\xC3\x83.jpg"},
  };
  for (const NamePair &t : others) {
    EXPECT_NE(NameKey(t.a), NameKey(t.b)) << t.what;
  }
  EXPECT_EQ(NameKey("\xFF"
                    "A.jpg"),
            "\xFF"
            "a.jpg")
      << "a stray byte stays as it is";
}

} // namespace
} // namespace lumora

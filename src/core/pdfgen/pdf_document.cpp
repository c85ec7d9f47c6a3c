// The PDF writer: object table, cross-reference table and trailer, plus the value formatting
// (numbers, WinAnsi strings, dates).
#include "pdfgen/pdf_document.h"

#include "common/display_text.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/version.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <zlib.h>

namespace lumora {

namespace {

// These numbers hold only because the constructor creates the catalog, the page tree and the
// information dictionary first and in this order. Every reference to them is built from the
// constants, so a new object made earlier in the constructor would shift them all.
constexpr int kCatalogObject = 1;
constexpr int kPagesObject = 2;
constexpr int kInfoObject = 3;

// std::to_chars ignores the locale, so no digit grouping can slip into the file. The longest
// 64-bit value takes 20 characters with its sign, so the conversion cannot run out of buffer.
std::string Integer(std::int64_t value) {
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

// The generation is 0 throughout, matching the "0 obj" headers and the 00000 column that Write
// puts out.
std::string Reference(int objectNumber) {
  return Integer(objectNumber) + " 0 R";
}

// Unicode code point -> WinAnsiEncoding byte, or 0 when the encoding lacks it.
unsigned char WinAnsiByte(char32_t c) {
  // In this range and the next, the code point and the byte are the same number. Control
  // characters, 0x7F and 0x80 to 0x9F fall through to the table, where they match nothing and give
  // 0.
  if (c >= 0x20 && c <= 0x7E) {
    return static_cast<unsigned char>(c);
  }
  if (c >= 0xA0 && c <= 0xFF) {
    return static_cast<unsigned char>(c);
  }
  // The characters Windows code page 1252 puts at 0x80..0x9F.
  static constexpr std::array<char32_t, 32> kHigh = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  // The slot's position gives the byte: U+2022 stands at index 21, so it becomes 0x80 + 21 = 0x95.
  // Zeros mark unassigned bytes, and skipping them keeps a NUL character from matching slot 1 and
  // coming back as 0x81.
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] != 0 && kHigh[i] == c) {
      return static_cast<unsigned char>(0x80 + i);
    }
  }
  return 0;
}

// Fills the four digits from the right, so short values keep their leading zeros (0x41 gives
// "0041"). Bits above the low 16 are dropped, which is why callers split larger characters first.
std::string Hex4(unsigned value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int k = 3; k >= 0; --k, value >>= 4) {
    text[static_cast<std::size_t>(k)] = kHex[value & 0xF];
  }
  return text;
}

// The characters as UTF-16BE in hex, surrogate pairs for those beyond the BMP.
std::string Utf16Hex(const std::u32string &text) {
  std::string hex;
  for (const char32_t c : text) {
    // For U+1F600 the remainder is 0xF600: its upper bits give D800 + 3D = D83D and its low ten
    // bits DC00 + 200 = DE00, so the text is "D83DDE00".
    if (c >= 0x10000) {
      hex += Hex4(0xD800 + ((c - 0x10000) >> 10));
      hex += Hex4(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      hex += Hex4(c);
    }
  }
  return hex;
}

// The ToUnicode CMap of a font drawn with 2-byte codes, so that text extraction and search read
// the characters back. At most 100 entries per bfchar block.
std::string ToUnicodeCMap(const std::map<std::uint16_t, std::u32string> &toUnicode) {
  std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // The entries are collected before any block is written, because each block states its count up
  // front and CIDs without text must not be counted.
  std::vector<std::string> entries;
  for (const auto &[cid, text] : toUnicode) {
    if (!text.empty()) {
      entries.push_back("<" + Hex4(cid) + "> <" + Utf16Hex(text) + ">\n");
    }
  }
  // 250 entries come out as blocks of 100, 100 and 50; with no entries there is no block at all.
  for (std::size_t first = 0; first < entries.size(); first += 100) {
    const std::size_t count = std::min<std::size_t>(100, entries.size() - first);
    cmap += Integer(static_cast<std::int64_t>(count)) + " beginbfchar\n";
    for (std::size_t k = first; k < first + count; ++k) {
      cmap += entries[k];
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return cmap;
}

// The W array: runs of consecutive CIDs share one bracket.
std::string WidthArray(const std::map<std::uint16_t, int> &widths) {
  // Widths {3: 500, 4: 600, 7: 250} give "[3 [500 600] 7 [250]]". The map's ascending order is
  // what makes neighbours meet. `next` is the CID that would continue the run; -1 means nothing
  // has been written yet, so an empty map gives "[]". Being an int, it does not wrap after CID
  // 65535.
  std::string array = "[";
  int next = -1;
  for (const auto &[cid, width] : widths) {
    if (cid != next) {
      array += (next < 0 ? "" : "] ") + Integer(cid) + " [";
    } else {
      array += ' ';
    }
    array += Integer(width);
    next = cid + 1;
  }
  return array + (next < 0 ? "]" : "]]");
}

std::vector<unsigned char> Deflate(const std::vector<unsigned char> &data) {
  // compressBound gives the worst-case size, so the output always fits. `size` goes in as the
  // buffer's capacity and comes back as the length used, hence the resize at the end.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<unsigned char> out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK) {
    throw LumoraError("Cannot compress a PDF stream");
  }
  out.resize(size);
  return out;
}

} // namespace

unsigned char WinAnsiCode(char32_t c) {
  return WinAnsiByte(c);
}

std::string PdfNumber(std::int64_t hundredths) {
  const bool negative = hundredths < 0;
  // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose positive
  // counterpart does not fit the signed type.
  const std::uint64_t magnitude = negative
                                      ? std::uint64_t{0} - static_cast<std::uint64_t>(hundredths)
                                      : static_cast<std::uint64_t>(hundredths);
  // The sign is written separately because the whole part can be zero: -50 has the whole part 0,
  // which alone would lose the minus of "-0.5".
  std::string text = negative && magnitude != 0 ? "-" : "";
  text += Integer(static_cast<std::int64_t>(magnitude / 100));
  const unsigned fraction = static_cast<unsigned>(magnitude % 100);
  // The tens digit is written even when it is zero, the units digit only when it is not: 1105
  // leaves 5 and gives ".05", 1150 leaves 50 and gives ".5".
  if (fraction != 0) {
    text += '.';
    text += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) {
      text += static_cast<char>('0' + fraction % 10);
    }
  }
  return text;
}

std::string PdfTextString(std::string_view utf8) {
  std::string out = "(";
  std::size_t i = 0;
  while (i < utf8.size()) {
    // A byte that begins no well-formed character stands for one character of its own.
    const Utf8Char c = DecodeUtf8Char(utf8.substr(i));
    // Stepping one byte past malformed input keeps the loop moving and lets decoding resume at the
    // next byte.
    i += c.length == 0 ? 1 : c.length;
    unsigned char byte = c.length == 0 ? 0 : WinAnsiByte(c.code);
    if (byte == 0) {
      byte = '?';
    }
    // An unescaped parenthesis could end the string early or leave it open, and a backslash would
    // start an escape.
    if (byte == '(' || byte == ')' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte >= 0x80) {
      // Octal escapes keep the content stream plain ASCII.
      out += '\\';
      // Always three digits, so a digit that follows in the text cannot be read as part of the
      // escape. 0xE9 becomes \351.
      out += static_cast<char>('0' + (byte >> 6));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
    } else {
      out += static_cast<char>(byte);
    }
  }
  out += ')';
  return out;
}

std::string PdfDate(const LocalDateTime &time) {
  char buffer[32];
  // The remainder keeps the year to four digits, so the fields after it stay at their fixed
  // positions.
  std::snprintf(buffer, sizeof buffer, "D:%04d%02d%02d%02d%02d%02d", time.year % 10000, time.month,
                time.day, time.hour, time.minute, time.second);
  return buffer;
}

PdfDocument::PdfDocument(const LocalDateTime &created) {
  NewDictionary("<< /Type /Catalog /Pages " + Reference(kPagesObject) +
                " /PageLayout /SinglePage /PageMode /UseNone >>");
  // The empty object holds number 2 so that the information dictionary gets number 3.
  NewObject(Object{}); // the page tree, written from pages_ by Write
  const std::string date = PdfDate(created);
  NewDictionary("<< /Title () /Author () /Subject () /Keywords () /Creator () /Producer (Lumora " +
                std::string(kVersion) + ") /CreationDate (" + date + ") /ModDate (" + date +
                ") >>");
}

int PdfDocument::NewDictionary(std::string dictionary) {
  Object object;
  object.dictionary = std::move(dictionary);
  return NewObject(std::move(object));
}

// Objects are only ever appended, so a number handed out here stays valid for the life of the
// document.
int PdfDocument::NewObject(Object object) {
  objects_.push_back(std::move(object));
  return static_cast<int>(objects_.size());
}

// `dictionary` holds bare entries without the angle brackets or /Length; Write adds both once the
// final data size is known.
int PdfDocument::NewStream(std::string dictionary, std::vector<unsigned char> data, bool compress) {
  Object stream;
  stream.dictionary = std::move(dictionary);
  if (compress) {
    stream.dictionary +=
        (stream.dictionary.empty() ? "" : " ") + std::string("/Filter /FlateDecode");
    stream.data = Deflate(data);
  } else {
    stream.data = std::move(data);
  }
  stream.isStream = true;
  return NewObject(std::move(stream));
}

// The empty object reserves a number that pages can refer to before the font's contents are known.
// Its empty dictionary is also the mark by which Write recognises a font that was never set.
int PdfDocument::AddEmbeddedFont() {
  embeddedFontObjects_.push_back(NewObject(Object{}));
  return static_cast<int>(embeddedFontObjects_.size());
}

std::string PdfDocument::EmbeddedFontName(int number) {
  return "C" + Integer(number);
}

// Builds the chain from the inside out, since each dictionary needs the numbers of the objects it
// refers to: font file, descriptor, glyph map, CID font, ToUnicode map, and last the reserved Type
// 0 font.
void PdfDocument::SetEmbeddedFont(int number, const EmbeddedFontData &font) {
  const std::string name = "/" + font.baseFont;
  // /Length1 is the size of the font before compression, while the /Length added by Write counts
  // the deflated bytes.
  const int fontFile = NewStream(
      "/Length1 " + Integer(static_cast<std::int64_t>(font.fontFile.size())), font.fontFile, true);
  const int descriptor = NewDictionary(
      "<< /Type /FontDescriptor /FontName " + name + " /Flags 4 /FontBBox [" +
      Integer(font.bbox[0]) + " " + Integer(font.bbox[1]) + " " + Integer(font.bbox[2]) + " " +
      Integer(font.bbox[3]) + "] /ItalicAngle 0 /Ascent " + Integer(font.ascent) + " /Descent " +
      Integer(font.descent) + " /CapHeight " + Integer(font.capHeight) + " /StemV 80 /FontFile2 " +
      Reference(fontFile) + " >>");
  // Two bytes per CID, high byte first, so CID 5 is found at bytes 10 and 11. The position is the
  // key, so no CID may be left out of `cidToGid`.
  std::vector<unsigned char> map;
  map.reserve(font.cidToGid.size() * 2);
  for (const std::uint16_t gid : font.cidToGid) {
    map.push_back(static_cast<unsigned char>(gid >> 8));
    map.push_back(static_cast<unsigned char>(gid & 0xFF));
  }
  const int cidToGid = NewStream("", std::move(map), true);
  const int cidFont =
      NewDictionary("<< /Type /Font /Subtype /CIDFontType2 /BaseFont " + name +
                    " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                    "/FontDescriptor " +
                    Reference(descriptor) + " /DW 1000 /W " + WidthArray(font.widths) +
                    " /CIDToGIDMap " + Reference(cidToGid) + " >>");
  const std::string cmap = ToUnicodeCMap(font.toUnicode);
  const int toUnicode = NewStream("", std::vector<unsigned char>(cmap.begin(), cmap.end()), false);
  // The object is looked up only after the last NewObject call, because growing objects_ would
  // invalidate a reference taken earlier. A number that AddEmbeddedFont did not return makes at()
  // throw.
  objects_.at(static_cast<std::size_t>(embeddedFontObjects_.at(number - 1) - 1)).dictionary =
      "<< /Type /Font /Subtype /Type0 /BaseFont " + name +
      " /Encoding /Identity-H /DescendantFonts [" + Reference(cidFont) + "] /ToUnicode " +
      Reference(toUnicode) + " >>";
}

int PdfDocument::AddJpegImage(std::vector<unsigned char> jpeg, const JpegInfo &info) {
  Object image;
  // The filter is named here rather than through NewStream, as the data is already JPEG-coded and
  // must not be deflated. One component means grey; any other count is declared as RGB.
  image.dictionary = "/Type /XObject /Subtype /Image /Width " + Integer(info.width) + " /Height " +
                     Integer(info.height) + " /ColorSpace " +
                     (info.components == 1 ? "/DeviceGray" : "/DeviceRGB") +
                     " /BitsPerComponent 8 /Filter /DCTDecode";
  image.data = std::move(jpeg);
  image.isStream = true;
  imageObjects_.push_back(NewObject(std::move(image)));
  return static_cast<int>(imageObjects_.size());
}

std::string PdfDocument::ImageName(int number) {
  return "Im" + Integer(number);
}

void PdfDocument::AddPage(std::string content, const std::vector<int> &images, bool usesFont,
                          const std::vector<int> &embeddedFonts) {
  std::string resources = "<< /ProcSet [/PDF /Text /ImageB /ImageC]";
  // The /Font dictionary is opened and closed under the same condition, so both tests must change
  // together.
  if (usesFont || !embeddedFonts.empty()) {
    resources += " /Font <<";
  }
  if (usesFont) {
    // Created once and then shared by later pages; 0 is free to mean "not made yet" because object
    // numbers start at 1.
    if (fontObject_ == 0) {
      fontObject_ =
          NewDictionary("<< /Type /Font /Subtype /Type1 /Name /" + std::string(kFontName) +
                        " /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    }
    resources += " /" + std::string(kFontName) + " " + Reference(fontObject_);
  }
  for (const int number : embeddedFonts) {
    resources += " /" + EmbeddedFontName(number) + " " +
                 Reference(embeddedFontObjects_.at(static_cast<std::size_t>(number - 1)));
  }
  if (usesFont || !embeddedFonts.empty()) {
    resources += " >>";
  }
  if (!images.empty()) {
    resources += " /XObject <<";
    for (const int number : images) {
      resources += " /" + ImageName(number) + " " + Reference(imageObjects_.at(number - 1));
    }
    resources += " >>";
  }
  resources += " >>";

  Object stream;
  stream.data.assign(content.begin(), content.end());
  stream.isStream = true;
  // The content stream is stored first because the page dictionary needs its number.
  const int contentObject = NewObject(std::move(stream));
  const int pageObject =
      NewDictionary("<< /Type /Page /Parent " + Reference(kPagesObject) + " /MediaBox [0 0 " +
                    Integer(kPageWidth) + " " + Integer(kPageHeight) + "] /Resources " + resources +
                    " /Contents " + Reference(contentObject) + " >>");
  pages_.push_back({pageObject});
}

WrittenFile PdfDocument::Write(const std::string &path, bool keepDigest) const {
  // Checked before the output file is opened, so an unfilled font fails without touching the disk.
  for (const int object : embeddedFontObjects_) {
    if (objects_[static_cast<std::size_t>(object - 1)].dictionary.empty()) {
      throw LumoraError("An embedded font of the PDF was never filled in");
    }
  }
  OutputFile file(path, keepDigest);
  // Counts the bytes written so far, from which the cross-reference table is built. All output has
  // to pass through `write` or `put`; a direct call to the file would shift every later offset.
  std::uint64_t offset = 0;
  auto write = [&](const void *data, std::size_t size) {
    file.Write(data, size);
    offset += size;
  };
  auto put = [&](std::string_view text) { write(text.data(), text.size()); };
  // The second line's bytes above 127 mark the file as binary for transfer programs.
  put("%PDF-1.2\n%\xE2\xE3\xCF\xD3\n");

  std::string pages = "<< /Type /Pages /Kids [";
  for (std::size_t k = 0; k < pages_.size(); ++k) {
    pages += (k == 0 ? "" : " ") + Reference(pages_[k].objectNumber);
  }
  pages += "] /Count " + Integer(static_cast<std::int64_t>(pages_.size())) + " >>";

  std::vector<std::uint64_t> offsets;
  offsets.reserve(objects_.size());
  for (std::size_t k = 0; k < objects_.size(); ++k) {
    const int number = static_cast<int>(k + 1);
    const Object &object = objects_[k];
    // Taken before the object's header, because a cross-reference entry must point at the "N 0
    // obj" line itself.
    offsets.push_back(offset);
    put(Integer(number) + " 0 obj\n");
    if (number == kPagesObject) {
      put(pages);
    } else if (object.isStream) {
      // /Length covers the data alone; the line breaks after "stream" and before "endstream" are
      // not counted.
      put("<< " + object.dictionary + (object.dictionary.empty() ? "" : " ") + "/Length " +
          Integer(static_cast<std::int64_t>(object.data.size())) + " >>");
      put("\nstream\n");
      write(object.data.data(), object.data.size());
      put("\nendstream");
    } else {
      put(object.dictionary);
    }
    put("\nendobj\n");
  }

  const std::uint64_t xref = offset;
  // Entry 0 is the head of the free list and no real object, which is why the count here and /Size
  // in the trailer are one more than the number of objects.
  std::string table = "xref\n0 " + Integer(static_cast<std::int64_t>(objects_.size() + 1)) +
                      "\n0000000000 65535 f \n";
  for (const std::uint64_t at : offsets) {
    char entry[24];
    // Each entry must be exactly 20 bytes, since readers find entry n by multiplication: 10
    // digits, a space, 5 digits, a space, "n", then a space and a line feed as the two-byte line
    // end.
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(at));
    table += entry;
  }
  table += "trailer\n<< /Size " + Integer(static_cast<std::int64_t>(objects_.size() + 1)) +
           " /Root " + Reference(kCatalogObject) + " /Info " + Reference(kInfoObject) +
           " >>\nstartxref\n" + Integer(static_cast<std::int64_t>(xref)) + "\n%%EOF\n";
  put(table);
  // Comes last, so an exception from any earlier write leaves the function before the file is put
  // in place.
  return file.Commit();
}

} // namespace lumora

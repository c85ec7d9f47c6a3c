// The PDF writer: object table, cross-reference table and trailer, plus the value formatting
// (numbers, WinAnsi strings, dates) and the JPEG frame-header reader the picture book needs.
#include "pdfgen/pdf_document.h"

#include "common/display_text.h"
#include "common/errors.h"
#include "common/file_system.h"
#include "common/version.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <optional>

namespace lumora {

namespace {

constexpr int kCatalogObject = 1;
constexpr int kPagesObject = 2;
constexpr int kInfoObject = 3;

std::string Integer(std::int64_t value) {
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string Reference(int objectNumber) {
  return Integer(objectNumber) + " 0 R";
}

// Frame-header markers whose coding DCTDecode handles: baseline, extended and progressive
// Huffman (SOF0, SOF1, SOF2). The other SOF markers are lossless, hierarchical or arithmetic.
bool IsSupportedFrame(unsigned char marker) {
  return marker >= 0xC0 && marker <= 0xC2;
}

bool IsOtherFrame(unsigned char marker) {
  return marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Unicode code point -> WinAnsiEncoding byte, or 0 when the encoding lacks it.
unsigned char WinAnsiByte(char32_t c) {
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
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] != 0 && kHigh[i] == c) {
      return static_cast<unsigned char>(0x80 + i);
    }
  }
  return 0;
}

} // namespace

JpegInfo ReadJpegInfo(const unsigned char *data, std::size_t size) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
    throw LumoraError("Not a JPEG file");
  }
  // The walk goes on past the frame header to the start of the scan, so that a file cut short
  // in its tables is refused here rather than shown as a broken picture.
  std::optional<JpegInfo> frame;
  std::size_t pos = 2;
  while (true) {
    if (pos >= size || data[pos] != 0xFF) {
      throw LumoraError("Damaged JPEG file: truncated header");
    }
    while (pos < size && data[pos] == 0xFF) { // fill bytes may precede a marker
      ++pos;
    }
    if (pos >= size) {
      throw LumoraError("Damaged JPEG file: truncated header");
    }
    const unsigned char marker = data[pos++];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // markers without a segment
      continue;
    }
    if (marker == 0xD9 || marker == 0x00 || marker == 0xD8) {
      throw LumoraError("Damaged JPEG file: no picture data");
    }
    if (size - pos < 2) {
      throw LumoraError("Damaged JPEG file: truncated header");
    }
    const std::size_t length = (std::size_t{data[pos]} << 8) | data[pos + 1];
    if (length < 2 || size - pos < length) {
      throw LumoraError("Damaged JPEG file: truncated header");
    }
    if (marker == 0xDA) {
      if (!frame) {
        throw LumoraError("Damaged JPEG file: no frame header");
      }
      return *frame;
    }
    if (IsSupportedFrame(marker)) {
      if (frame || length < 8) {
        throw LumoraError("Damaged JPEG file: bad frame header");
      }
      const unsigned char *header = data + pos + 2;
      const int precision = header[0];
      JpegInfo info;
      info.height = (header[1] << 8) | header[2];
      info.width = (header[3] << 8) | header[4];
      info.components = header[5];
      if (precision != 8) {
        throw LumoraError("Unsupported JPEG file: " + Integer(precision) + "-bit samples");
      }
      if (info.width == 0 || info.height == 0) {
        throw LumoraError("Unsupported JPEG file: no picture size in the frame header");
      }
      if (info.components != 1 && info.components != 3) {
        throw LumoraError("Unsupported JPEG file: " + Integer(info.components) +
                          " colour components");
      }
      frame = info;
    } else if (IsOtherFrame(marker)) {
      throw LumoraError("Unsupported JPEG file: lossless, hierarchical or arithmetic coding");
    }
    pos += length;
  }
}

std::string PdfNumber(std::int64_t hundredths) {
  const bool negative = hundredths < 0;
  const std::uint64_t magnitude = negative
                                      ? std::uint64_t{0} - static_cast<std::uint64_t>(hundredths)
                                      : static_cast<std::uint64_t>(hundredths);
  std::string text = negative && magnitude != 0 ? "-" : "";
  text += Integer(static_cast<std::int64_t>(magnitude / 100));
  const unsigned fraction = static_cast<unsigned>(magnitude % 100);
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
    i += c.length == 0 ? 1 : c.length;
    unsigned char byte = c.length == 0 ? 0 : WinAnsiByte(c.code);
    if (byte == 0) {
      byte = '?';
    }
    if (byte == '(' || byte == ')' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte >= 0x80) {
      // Octal escapes keep the content stream plain ASCII.
      out += '\\';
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
  std::snprintf(buffer, sizeof buffer, "D:%04d%02d%02d%02d%02d%02d", time.year % 10000, time.month,
                time.day, time.hour, time.minute, time.second);
  return buffer;
}

PdfDocument::PdfDocument(const LocalDateTime &created) {
  NewDictionary("<< /Type /Catalog /Pages " + Reference(kPagesObject) +
                " /PageLayout /SinglePage /PageMode /UseNone >>");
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

int PdfDocument::NewObject(Object object) {
  objects_.push_back(std::move(object));
  return static_cast<int>(objects_.size());
}

int PdfDocument::AddJpegImage(std::vector<unsigned char> jpeg, const JpegInfo &info) {
  Object image;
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

void PdfDocument::AddPage(std::string content, const std::vector<int> &images, bool usesFont) {
  std::string resources = "<< /ProcSet [/PDF /Text /ImageB /ImageC]";
  if (usesFont) {
    if (fontObject_ == 0) {
      fontObject_ =
          NewDictionary("<< /Type /Font /Subtype /Type1 /Name /" + std::string(kFontName) +
                        " /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    }
    resources += " /Font << /" + std::string(kFontName) + " " + Reference(fontObject_) + " >>";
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
  const int contentObject = NewObject(std::move(stream));
  const int pageObject =
      NewDictionary("<< /Type /Page /Parent " + Reference(kPagesObject) + " /MediaBox [0 0 " +
                    Integer(kPageWidth) + " " + Integer(kPageHeight) + "] /Resources " + resources +
                    " /Contents " + Reference(contentObject) + " >>");
  pages_.push_back({pageObject});
}

void PdfDocument::Write(const std::string &path) const {
  OutputFile file(path);
  std::uint64_t offset = 0;
  auto put = [&](std::string_view text) {
    file.Write(text.data(), text.size());
    offset += text.size();
  };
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
    offsets.push_back(offset);
    put(Integer(number) + " 0 obj\n");
    if (number == kPagesObject) {
      put(pages);
    } else if (object.isStream) {
      put("<< " + object.dictionary + (object.dictionary.empty() ? "" : " ") + "/Length " +
          Integer(static_cast<std::int64_t>(object.data.size())) + " >>");
      put("\nstream\n");
      file.Write(object.data.data(), object.data.size());
      offset += object.data.size();
      put("\nendstream");
    } else {
      put(object.dictionary);
    }
    put("\nendobj\n");
  }

  const std::uint64_t xref = offset;
  std::string table = "xref\n0 " + Integer(static_cast<std::int64_t>(objects_.size() + 1)) +
                      "\n0000000000 65535 f \n";
  for (const std::uint64_t at : offsets) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010llu 00000 n \n", static_cast<unsigned long long>(at));
    table += entry;
  }
  table += "trailer\n<< /Size " + Integer(static_cast<std::int64_t>(objects_.size() + 1)) +
           " /Root " + Reference(kCatalogObject) + " /Info " + Reference(kInfoObject) +
           " >>\nstartxref\n" + Integer(static_cast<std::int64_t>(xref)) + "\n%%EOF\n";
  put(table);
  file.Commit();
}

} // namespace lumora

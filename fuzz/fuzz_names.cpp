// libFuzzer target: file names as the writers take them. The input is a picture's name: the PDF
// writer turns it into a caption string, the ZIP writer stores it as the name of one entry.
// Both outputs are read back and checked, the archive entirely in memory.
#include "fuzz_check.h"
#include "pdfgen/pdf_document.h"
#include "zip/zip_writer.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

using lumora::fuzz::Require;

// Strict UTF-8 (no overlong forms, surrogates or values past U+10FFFF); nullopt when invalid.
std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = 1;
    char32_t c = lead;
    if (lead >= 0x80) {
      if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
      } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
      } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
      } else {
        return std::nullopt;
      }
      if (text.size() - i < static_cast<std::size_t>(length)) {
        return std::nullopt;
      }
      for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
          return std::nullopt;
        }
        c = (c << 6) | (next & 0x3F);
      }
      static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
      if (c < kShortest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return std::nullopt;
      }
    }
    out.push_back(c);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

// Reads a PDF literal string the way a PDF reader does: the bytes it stands for. Only the
// escapes a writer of plain ASCII content needs are accepted; anything else fails the check.
std::vector<unsigned char> ReadPdfLiteral(const std::string &literal) {
  Require(literal.size() >= 2 && literal.front() == '(' && literal.back() == ')',
          "PdfTextString is not enclosed in parentheses");
  std::vector<unsigned char> bytes;
  for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
    const auto c = static_cast<unsigned char>(literal[i]);
    Require(c >= 0x20 && c <= 0x7E, "PdfTextString holds a byte outside printable ASCII");
    Require(c != '(' && c != ')', "PdfTextString holds an unescaped parenthesis");
    if (c != '\\') {
      bytes.push_back(c);
      continue;
    }
    Require(i + 2 < literal.size(), "PdfTextString ends inside an escape");
    const auto e = static_cast<unsigned char>(literal[++i]);
    if (e == '(' || e == ')' || e == '\\') {
      bytes.push_back(e);
      continue;
    }
    Require(i + 3 < literal.size(), "PdfTextString has a cut octal escape");
    unsigned value = 0;
    for (int k = 0; k < 3; ++k, ++i) {
      const auto d = static_cast<unsigned char>(literal[i]);
      Require(d >= '0' && d <= '7', "PdfTextString has an unknown escape");
      value = value * 8 + (d - '0');
    }
    --i;
    Require(value <= 0xFF, "PdfTextString has an octal escape beyond one byte");
    bytes.push_back(static_cast<unsigned char>(value));
  }
  return bytes;
}

void CheckCaption(std::string_view name) {
  const std::vector<unsigned char> shown = ReadPdfLiteral(lumora::PdfTextString(name));
  for (const unsigned char b : shown) {
    Require(b >= 0x20 && b != 0x7F, "caption holds a control character");
  }
  const auto codePoints = DecodeUtf8(name);
  if (!codePoints) {
    // Each invalid byte becomes one "?", so the caption never grows past the input.
    Require(shown.size() <= name.size(), "caption of invalid UTF-8 is longer than its bytes");
    return;
  }
  Require(shown.size() == codePoints->size(), "caption does not show one byte per character");
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const char32_t c = (*codePoints)[i];
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) {
      // Printable ASCII and Latin-1 keep their values in WinAnsiEncoding.
      Require(shown[i] == c, "caption changes a character WinAnsiEncoding has");
    } else if (c < 0xA0) {
      Require(shown[i] == '?', "caption keeps a control character");
    } else {
      // Characters beyond Latin-1: one of code page 1252's extra characters, or "?".
      Require(shown[i] == '?' || (shown[i] >= 0x80 && shown[i] <= 0x9F),
              "caption maps a character outside WinAnsiEncoding's extra range");
    }
  }
}

// An anonymous in-memory file; its /proc path opens it like a plain file.
class MemoryFile {
public:
  MemoryFile() : fd_(memfd_create("lumora-fuzz", MFD_CLOEXEC)) {
    Require(fd_ >= 0, "memfd_create failed");
  }
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile &) = delete;
  MemoryFile &operator=(const MemoryFile &) = delete;

  int Descriptor() const { return fd_; }
  std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }
  std::vector<unsigned char> Contents() const {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(lseek(fd_, 0, SEEK_END)));
    Require(pread(fd_, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()),
            "cannot read the memory file back");
    return bytes;
  }

private:
  int fd_;
};

// The entry's data: compressible text, so that the Deflate path is the one taken.
const std::string &SourceText() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; i < 40; ++i) {
      t += "IMG_" + std::to_string(1000 + i) + "_640x480.jpg converted picture\n";
    }
    return t;
  }();
  return text;
}

std::uint32_t Get16(const std::vector<unsigned char> &b, std::size_t at) {
  Require(at + 2 <= b.size(), "archive cut inside a record");
  return b[at] | (std::uint32_t{b[at + 1]} << 8);
}

std::uint32_t Get32(const std::vector<unsigned char> &b, std::size_t at) {
  return Get16(b, at) | (Get16(b, at + 2) << 16);
}

std::string GetName(const std::vector<unsigned char> &b, std::size_t at, std::size_t length) {
  Require(at + length <= b.size(), "archive cut inside a name");
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                     b.begin() + static_cast<std::ptrdiff_t>(at + length));
}

std::string Inflate(const unsigned char *data, std::size_t size, std::size_t expected) {
  std::string out(expected, '\0');
  z_stream s{};
  Require(inflateInit2(&s, -15) == Z_OK, "inflateInit2 failed");
  s.next_in = const_cast<unsigned char *>(data);
  s.avail_in = static_cast<uInt>(size);
  s.next_out = reinterpret_cast<unsigned char *>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&s, Z_FINISH);
  const bool complete = result == Z_STREAM_END && s.avail_out == 0 && s.avail_in == 0;
  inflateEnd(&s);
  Require(complete, "entry data does not inflate to its stated size");
  return out;
}

// One entry named `name` written through ZipWriter, then the archive read back by hand.
void CheckZipEntry(const std::string &name) {
  MemoryFile source;
  const std::string &text = SourceText();
  Require(write(source.Descriptor(), text.data(), text.size()) == static_cast<ssize_t>(text.size()),
          "cannot fill the source file");
  MemoryFile archive;
  {
    lumora::UniqueFile file(dup(archive.Descriptor()));
    lumora::ZipWriter zip(file, "fuzz.zip");
    zip.AddFile(source.Path(), name);
    zip.Finish();
  }
  const std::vector<unsigned char> b = archive.Contents();
  const bool validUtf8 = DecodeUtf8(name).has_value();

  // End record: the archive has no comment, so it is the last 22 bytes.
  Require(b.size() >= 22, "archive too short for an end record");
  const std::size_t end = b.size() - 22;
  Require(Get32(b, end) == 0x06054b50, "no end record at the end of the archive");
  Require(Get16(b, end + 8) == 1 && Get16(b, end + 10) == 1, "end record does not count 1 entry");
  const std::uint32_t directorySize = Get32(b, end + 12);
  const std::uint32_t directoryStart = Get32(b, end + 16);
  Require(std::uint64_t{directoryStart} + directorySize == end,
          "central directory does not end at the end record");

  // Central directory record.
  const std::size_t c = directoryStart;
  Require(Get32(b, c) == 0x02014b50, "no central directory record");
  const std::uint32_t centralFlags = Get16(b, c + 8);
  const std::uint32_t centralNameLength = Get16(b, c + 28);
  Require(46 + centralNameLength + Get16(b, c + 30) + Get16(b, c + 32) == directorySize,
          "central record size does not match the directory size");
  const std::string centralName = GetName(b, c + 46, centralNameLength);
  Require(Get32(b, c + 42) == 0, "central record points away from the only local header");

  // Local header and data.
  Require(Get32(b, 0) == 0x04034b50, "no local header at the start");
  const std::uint32_t localFlags = Get16(b, 6);
  const std::uint32_t method = Get16(b, 8);
  const std::uint32_t crc = Get32(b, 14);
  const std::uint32_t compressedSize = Get32(b, 18);
  const std::uint32_t size = Get32(b, 22);
  const std::uint32_t localNameLength = Get16(b, 26);
  const std::size_t dataStart = 30 + localNameLength + Get16(b, 28);
  const std::string localName = GetName(b, 30, localNameLength);
  Require(dataStart + compressedSize == directoryStart, "entry data does not end at the directory");
  Require(localName == centralName, "local and central names differ");
  Require(localFlags == centralFlags, "local and central flags differ");
  Require(Get32(b, c + 16) == crc && Get32(b, c + 20) == compressedSize &&
              Get32(b, c + 24) == size && Get16(b, c + 10) == method,
          "local and central records disagree");

  // Bit 11 promises UTF-8: a reader that honours it cannot read the name otherwise.
  const bool utf8Flag = (localFlags & (1u << 11)) != 0;
  Require(!utf8Flag || DecodeUtf8(localName).has_value(), "UTF-8 flag set on a non-UTF-8 name");
  if (validUtf8) {
    Require(localName == name, "a UTF-8 name is not stored as it is");
    bool ascii = true;
    for (const char ch : name) {
      ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    }
    Require(utf8Flag == !ascii, "UTF-8 flag does not match a non-ASCII UTF-8 name");
  }

  Require(size == text.size(), "stated size differs from the file's");
  const unsigned char *data = b.data() + dataStart;
  std::string stored;
  if (method == 8) {
    stored = Inflate(data, compressedSize, size);
  } else {
    Require(method == 0 && compressedSize == size, "unknown method or stored size mismatch");
    stored.assign(reinterpret_cast<const char *>(data), compressedSize);
  }
  Require(stored == text, "entry data differs from the file");
  Require(crc32(0, reinterpret_cast<const unsigned char *>(stored.data()),
                static_cast<uInt>(stored.size())) == crc,
          "CRC-32 does not match the data");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string name(reinterpret_cast<const char *>(data), size);
  CheckCaption(name);
  // A file name holds neither "/" nor NUL and is never empty.
  if (!name.empty() && name.find('/') == std::string::npos &&
      name.find('\0') == std::string::npos) {
    CheckZipEntry(name);
  }
  return 0;
}

// Reading written PDFs back through independent tools (qpdf, poppler) and a small tokenizer for
// the page content streams that qpdf hands back.
#pragma once

#include "support/shell.h"

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace lumora::testing {

// Whether the readers below can run: they are Linux programs, which a Windows test program under
// Wine cannot start.
#ifdef _WIN32
inline constexpr bool kPdfReadersRun = false;
#else
inline constexpr bool kPdfReadersRun = true;
#endif

// One content-stream operation: its operands as written, then the operator.
struct ContentOp {
  std::vector<std::string> operands;
  std::string op;
  std::string Text() const {
    std::string text;
    for (const std::string &operand : operands) {
      text += operand + " ";
    }
    return text + op;
  }
};

// Splits a content stream into operations; handles literal strings with escapes and names.
inline std::vector<ContentOp> ParseContent(const std::string &content) {
  std::vector<ContentOp> ops;
  ContentOp current;
  std::size_t i = 0;
  auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  auto isDelimiter = [&](char c) { return isSpace(c) || c == '(' || c == '/' || c == '['; };
  while (i < content.size()) {
    const char c = content[i];
    if (isSpace(c)) {
      ++i;
    } else if (c == '(') {
      std::string token;
      int depth = 0;
      do {
        if (content[i] == '\\' && i + 1 < content.size()) {
          token += content[i++];
        } else if (content[i] == '(') {
          ++depth;
        } else if (content[i] == ')') {
          --depth;
        }
        token += content[i++];
      } while (depth > 0 && i < content.size());
      current.operands.push_back(token);
    } else {
      const std::size_t start = i++;
      while (i < content.size() && !isDelimiter(content[i])) {
        ++i;
      }
      const std::string token = content.substr(start, i - start);
      const bool operand = token[0] == '/' || token[0] == '-' || token[0] == '.' ||
                           (token[0] >= '0' && token[0] <= '9');
      if (operand) {
        current.operands.push_back(token);
      } else {
        current.op = token;
        ops.push_back(current);
        current = {};
      }
    }
  }
  return ops;
}

// The content stream of every page, in page order, as qpdf decodes it.
inline std::vector<std::string> PageContents(const std::string &pdf) {
  const ShellResult qdf = CaptureShell(
      "qpdf --qdf --object-streams=disable " + ShellQuote(pdf) + " -", StandardError::Dropped);
  std::vector<std::string> pages;
  for (int page = 1;; ++page) {
    const std::size_t marker =
        qdf.output.find("%% Contents for page " + std::to_string(page) + "\n");
    if (marker == std::string::npos) {
      return pages;
    }
    const std::size_t begin = qdf.output.find("stream\n", marker) + 7;
    const std::size_t end = qdf.output.find("endstream", begin);
    pages.push_back(qdf.output.substr(begin, end - begin));
  }
}

// The value of a "Key: value" line of pdfinfo's report, without padding.
inline std::string PdfInfoField(const std::string &pdf, const std::string &key) {
  const std::string report =
      CaptureShell("pdfinfo " + ShellQuote(pdf), StandardError::Dropped).output;
  std::size_t line = 0;
  while (line < report.size()) {
    const std::size_t end = std::min(report.find('\n', line), report.size());
    if (report.compare(line, key.size() + 1, key + ":") == 0) {
      const std::size_t value = report.find_first_not_of(' ', line + key.size() + 1);
      return value < end ? report.substr(value, end - value) : std::string();
    }
    line = end + 1;
  }
  return "<missing>";
}

// The images pdfimages lists, one row each: page, width, height, colour, bpc, encoding.
struct ListedImage {
  int page = 0;
  int width = 0;
  int height = 0;
  std::string color;
  int bpc = 0;
  std::string encoding;
};

inline std::vector<ListedImage> ListImages(const std::string &pdf) {
  const std::string report =
      CaptureShell("pdfimages -list " + ShellQuote(pdf), StandardError::Dropped).output;
  std::vector<ListedImage> images;
  std::size_t line = report.find("----");
  line = line == std::string::npos ? report.size() : report.find('\n', line);
  while (line != std::string::npos && line + 1 < report.size()) {
    const std::size_t next = report.find('\n', line + 1);
    ListedImage image;
    char type[16] = {}, color[16] = {}, encoding[16] = {};
    int number = 0, components = 0;
    const std::string row = report.substr(line + 1, next - line - 1);
    if (std::sscanf(row.c_str(), "%d %d %15s %d %d %15s %d %d %15s", &image.page, &number, type,
                    &image.width, &image.height, color, &components, &image.bpc, encoding) == 9) {
      image.color = color;
      image.encoding = encoding;
      images.push_back(image);
    }
    line = next;
  }
  return images;
}

// The text of every page as pdftotext reads it in content-stream order (-raw, UTF-8), trailing
// blank lines dropped. Poppler wraps right-to-left words in embedding marks (U+202B ... U+202C)
// for display; they are removed so that the characters compare as written.
inline std::vector<std::string> PageTexts(const std::string &pdf) {
  std::string text =
      CaptureShell("pdftotext -raw -enc UTF-8 " + ShellQuote(pdf) + " -", StandardError::Dropped)
          .output;
  for (const char *mark : {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E"}) {
    for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
      text.erase(at, std::string(mark).size());
    }
  }
  std::vector<std::string> pages;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\f', start)) != std::string::npos; start = end + 1) {
    std::string page = text.substr(start, end - start);
    page.erase(page.find_last_not_of("\n ") + 1);
    pages.push_back(page);
  }
  return pages;
}

// One row of pdffonts' table.
struct ListedFont {
  std::string name, type, encoding;
  bool embedded = false, subset = false, toUnicode = false;
};

inline std::vector<ListedFont> ListFonts(const std::string &pdf) {
  const std::string report =
      CaptureShell("pdffonts " + ShellQuote(pdf), StandardError::Dropped).output;
  // name, type (may hold spaces), encoding, then emb sub uni as yes/no, then the object id.
  static const std::regex row(
      R"(^(\S+)\s+(.+?)\s+(\S+)\s+(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)");
  std::vector<ListedFont> fonts;
  std::size_t line = 0;
  while (line < report.size()) {
    const std::size_t end = std::min(report.find('\n', line), report.size());
    std::smatch match;
    const std::string text = report.substr(line, end - line);
    if (std::regex_match(text, match, row)) {
      fonts.push_back(
          {match[1], match[2], match[3], match[4] == "yes", match[5] == "yes", match[6] == "yes"});
    }
    line = end + 1;
  }
  return fonts;
}

// The words of every page with their boxes, from pdftotext -bbox (points from the page's top).
struct WordBox {
  int page = 0;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::string text;
};

inline std::vector<WordBox> WordBoxes(const std::string &pdf) {
  const std::string html =
      CaptureShell("pdftotext -bbox -enc UTF-8 " + ShellQuote(pdf) + " -", StandardError::Dropped)
          .output;
  static const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  std::vector<WordBox> words;
  int page = 0;
  std::size_t at = 0;
  while (true) {
    const std::size_t nextPage = html.find("<page ", at);
    const std::size_t nextWord = html.find("<word ", at);
    if (nextWord == std::string::npos) {
      return words;
    }
    if (nextPage < nextWord) {
      ++page;
      at = nextPage + 1;
      continue;
    }
    std::smatch match;
    const std::string rest = html.substr(nextWord, html.find("</word>", nextWord) + 7 - nextWord);
    if (std::regex_match(rest, match, word)) {
      words.push_back({page, std::stod(match[1]), std::stod(match[2]), std::stod(match[3]),
                       std::stod(match[4]), match[5]});
    }
    at = nextWord + 1;
  }
}

} // namespace lumora::testing

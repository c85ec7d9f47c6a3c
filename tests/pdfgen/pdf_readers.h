// Reading written PDFs back through independent tools (qpdf, poppler) and a small tokenizer for
// the page content streams that qpdf hands back.
#pragma once

#include "support/shell.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace lumora::testing {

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

} // namespace lumora::testing

// The independent reading of a photo log: Python's csv module, as a spreadsheet's import would
// read it (the byte order mark taken off, quoted fields, CRLF rows).
#pragma once

#include "support/shell.h"

#include <map>
#include <string>
#include <vector>

namespace lumora::testing {

struct CsvReading {
  bool byteOrderMark = false; // the file begins with UTF-8's byte order mark
  bool crlfOnly = false;      // every line ends in CRLF, and none in a lone LF
  std::vector<std::vector<std::string>> rows;
};

// Reads the file with `csv.reader` (strict); rows come back separated by 0x1E and fields by
// 0x1F, which no name in the tests holds.
inline CsvReading ReadCsv(const std::string &path) {
  const std::string script =
      "import csv, sys\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "lines = data.split(b'\\n')[:-1]\n"
      "print(int(data.startswith(b'\\xef\\xbb\\xbf')), "
      "int(data.endswith(b'\\r\\n') and all(l.endswith(b'\\r') for l in lines)), sep='')\n"
      "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
      "    rows = list(csv.reader(f, strict=True))\n"
      "sys.stdout.write('\\x1e'.join('\\x1f'.join(r) for r in rows))\n";
  const ShellResult result = CaptureShell(
      "/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(path), StandardError::Merged);
  CsvReading reading;
  if (result.exitCode != 0 || result.output.size() < 3) {
    reading.rows.push_back({"python3 failed: " + result.output});
    return reading;
  }
  reading.byteOrderMark = result.output[0] == '1';
  reading.crlfOnly = result.output[1] == '1';
  std::vector<std::string> row;
  std::string field;
  for (std::size_t i = 3; i <= result.output.size(); ++i) {
    const char c = i < result.output.size() ? result.output[i] : '\x1e';
    if (c == '\x1f' || c == '\x1e') {
      row.push_back(field);
      field.clear();
      if (c == '\x1e') {
        reading.rows.push_back(row);
        row.clear();
      }
    } else {
      field += c;
    }
  }
  return reading;
}

// The rows after the header row, each as a map from the header's names to its fields, found by
// the value of its `key` column.
using CsvRow = std::map<std::string, std::string>;
inline std::map<std::string, CsvRow> RowsBy(const CsvReading &reading, const std::string &key) {
  std::map<std::string, CsvRow> rows;
  for (std::size_t r = 1; r < reading.rows.size(); ++r) {
    CsvRow row;
    for (std::size_t c = 0; c < reading.rows[0].size() && c < reading.rows[r].size(); ++c) {
      row[reading.rows[0][c]] = reading.rows[r][c];
    }
    rows[row[key]] = row;
  }
  return rows;
}

} // namespace lumora::testing

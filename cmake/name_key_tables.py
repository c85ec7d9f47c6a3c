#!/usr/bin/env python3
"""Writes the C++ tables of NameKey (src/core/common/name_key.cpp) from the Unicode Character
Database as Debian's unicode-data package installs it: simple case folding (CaseFolding.txt,
status C and S), full canonical decompositions and canonical combining classes (UnicodeData.txt).

Usage: name_key_tables.py UCD_FOLDER OUTPUT.cpp
"""
import os
import sys


def read_unicode_data(path):
    decompositions = {}
    combining = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split(";")
            code = int(fields[0], 16)
            ccc = int(fields[3])
            if ccc:
                combining[code] = ccc
            mapping = fields[5].strip()
            if mapping and not mapping.startswith("<"):
                decompositions[code] = [int(c, 16) for c in mapping.split()]
    return decompositions, combining


def read_case_folding(path):
    folding = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            code, status, mapping = [part.strip() for part in line.split(";")[:3]]
            if status in ("C", "S"):
                folding[int(code, 16)] = int(mapping, 16)
    return folding


def full_decomposition(code, decompositions):
    if code not in decompositions:
        return [code]
    result = []
    for part in decompositions[code]:
        result.extend(full_decomposition(part, decompositions))
    return result


def main():
    ucd, output = sys.argv[1], sys.argv[2]
    decompositions, combining = read_unicode_data(os.path.join(ucd, "UnicodeData.txt"))
    folding = read_case_folding(os.path.join(ucd, "CaseFolding.txt"))

    lines = ["// Generated from the Unicode Character Database by cmake/name_key_tables.py.",
             '#include "common/name_key_tables.h"', "", "namespace lumora {", ""]
    lines.append("const CodeMapping kSimpleCaseFolding[] = {")
    lines += ["    {0x%X, 0x%X}," % (c, folding[c]) for c in sorted(folding)]
    lines.append("};")
    lines.append("const std::size_t kSimpleCaseFoldingSize = std::size(kSimpleCaseFolding);")
    lines.append("")

    parts = []
    entries = []
    for code in sorted(decompositions):
        full = full_decomposition(code, decompositions)
        entries.append("    {0x%X, %d, %d}," % (code, len(parts), len(full)))
        parts.extend(full)
    lines.append("const char32_t kDecompositionParts[] = {")
    for at in range(0, len(parts), 8):
        lines.append("    " + " ".join("0x%X," % p for p in parts[at:at + 8]))
    lines.append("};")
    lines.append("const Decomposition kDecompositions[] = {")
    lines += entries
    lines.append("};")
    lines.append("const std::size_t kDecompositionsSize = std::size(kDecompositions);")
    lines.append("")

    lines.append("const CodeClass kCombiningClasses[] = {")
    lines += ["    {0x%X, %d}," % (c, combining[c]) for c in sorted(combining)]
    lines.append("};")
    lines.append("const std::size_t kCombiningClassesSize = std::size(kCombiningClasses);")
    lines += ["", "} // namespace lumora", ""]

    with open(output + ".new", "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    os.replace(output + ".new", output)


if __name__ == "__main__":
    main()

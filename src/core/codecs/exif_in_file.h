// Finding a picture file's Exif data where its format keeps it: a JPEG's APP1 segment, a PNG's
// eXIf chunk, a WebP's EXIF chunk, a TIFF file's own first directory, a HEIC or AVIF file's Exif
// item. Only the file's head is read (256 KiB; a TIFF's first 16 MiB) and a HEIC or AVIF file's
// Exif item where its meta box says, never the picture.
#pragma once

#include "codecs/exif_facts.h"

#include <string>

namespace lumora {

// The facts of the file's Exif data, by its content, not its name; none for a file without Exif
// data, of another format, or that cannot be read.
ExifFacts ReadExifFacts(const std::string &path);

// The same for a file's first bytes in memory (as ReadExifFacts reads them).
ExifFacts ExifFactsFromFileHead(const unsigned char *data, std::size_t size);

} // namespace lumora

// The choices of one conversion run, as the main window's controls (or the command line) give
// them. A plain record: the run reads it, nothing stores it.
#pragma once

#include "picture/picture.h"

#include <string>

namespace lumora {

enum class ReduceTo { None, Size640x480, Size800x600, Size1024x768 };

struct ConversionOptions {
  std::string SourceFolder;
  ReduceTo reduceTo = ReduceTo::Size640x480;
  int JpegQuality = 90;
  ColorDepth colorDepth = ColorDepth::Millions;
  bool RenameAll = false;
  std::string BaseName = "Type File Name Here";
  bool CreatePdf = false;
  int PicturesPerPage = 1; // 1, 2 or 3
  bool PdfFileNames = false;
  bool CreateZip = false;
};

// Width and height of the size box; {0, 0} for None.
struct BoxSize {
  int width = 0;
  int height = 0;
};
inline BoxSize BoxOf(ReduceTo reduceTo) {
  switch (reduceTo) {
  case ReduceTo::Size640x480:
    return {640, 480};
  case ReduceTo::Size800x600:
    return {800, 600};
  case ReduceTo::Size1024x768:
    return {1024, 768};
  case ReduceTo::None:
    break;
  }
  return {0, 0};
}

} // namespace lumora

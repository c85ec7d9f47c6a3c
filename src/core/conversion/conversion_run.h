// The conversion run: every picture directly in the source folder becomes a fresh JPEG in
// "<source> Revised", with the optional PDF picture book and ZIP bundle.
#pragma once

#include "common/progress_log.h"
#include "conversion/conversion_options.h"

#include <string>
#include <vector>

namespace lumora {

struct ConversionResult {
  int processed = 0;
  int errors = 0;
  int damaged = 0; // converted, but with part of their picture data lost (counted in processed)
  bool abandoned = false; // the overwrite question was declined
  bool cancelled = false;
  bool pdfFailed = false; // a PDF was asked for and not written ("PDF error: ...")
  bool zipFailed = false; // a ZIP was asked for and not written ("Zip error: ...")
  // The checksum list was asked for and not written ("Checksum error: ...").
  bool checksumsFailed = false;
};

// Runs the whole conversion, reporting through `log`; `confirm` is asked before an existing
// output folder is reused. Returns when the run has finished or was abandoned. Throws
// RunNotStarted, before anything is logged or asked, when the output folder's name is longer
// than the file system allows. The source folder, which holds the output folder (made only with
// the first picture), is locked for the run; when another run holds it, the run throws
// FolderInUse, also before anything is logged or asked.
ConversionResult RunConversion(const ConversionOptions &options, ProgressLog &log,
                               Confirmation &confirm);

// The base name a rename gives: trimmed of blanks and control characters at both ends, and each
// of the characters / \ : * ? " < > ; | replaced by "_" so that the name cannot leave the
// output folder or fail on any file system.
std::string SafeBaseName(const std::string &baseName);

// Names of the picture files directly in the folder (sub-folders whose name passes the test
// included), in NaturalLess order; with `moreFormats` also the HEIC, AVIF, WebP and TIFF files.
// Throws LumoraError when the folder cannot be listed whole.
std::vector<std::string> CollectPictures(const std::string &sourceFolder, bool moreFormats = false);

// "<last element of the source folder> Revised".
std::string OutputFolderName(const std::string &sourceFolder);

} // namespace lumora

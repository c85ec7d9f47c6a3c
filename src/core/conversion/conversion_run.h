// The conversion run: every picture directly in the source folder becomes a fresh JPEG in
// "<source> Revised", with the optional PDF picture book and ZIP bundle.
#pragma once

#include "common/progress_log.h"
#include "conversion/conversion_options.h"

#include <string>
#include <vector>

namespace lumora {

// Runs the whole conversion, reporting through `log`; `confirm` is asked before an existing
// output folder is reused. Returns when the run has finished or was abandoned.
void RunConversion(const ConversionOptions& options, ProgressLog& log, Confirmation& confirm);

// Names of the picture files directly in the folder (sub-folders whose name passes the test
// included), in listing order. An unlistable folder gives an empty list.
std::vector<std::string> CollectPictures(const std::string& sourceFolder);

// "<last element of the source folder> Revised".
std::string OutputFolderName(const std::string& sourceFolder);

} // namespace lumora

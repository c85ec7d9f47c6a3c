// The conversion run: every picture directly in the source folder becomes a fresh JPEG in
// "<source> Revised", with the optional PDF picture book and ZIP bundle.
#pragma once

#include "common/progress_log.h"
#include "common/run_outcome.h"
#include "conversion/conversion_options.h"

#include <string>
#include <vector>

namespace lumora {

// Runs the whole conversion, reporting through `log`; `confirm` is asked (OverwriteQuestion)
// before an existing output folder is reused, and once the user agrees, the earlier run's book,
// archive and checksum list are removed before anything is written. The source folder, which
// holds the output folder, is locked for the run and released when it returns. A run that cannot
// begin (an output folder whose name is too long or that cannot be made, a folder another run
// holds) ends as RunOutcome::End::NotStarted with its reason; a run whose output folder stops
// taking files (a full disk, a card made read-only) stops there with one message.
RunOutcome RunConversion(const ConversionOptions &options, ProgressLog &log, Confirmation &confirm);

// The overwrite question for an existing output folder, which it names.
std::string OverwriteQuestion(const std::string &outputFolder);

// The base name a rename gives: trimmed of blanks and control characters at both ends, and each
// of the characters / \ : * ? " < > ; | replaced by "_" so that the name cannot leave the
// output folder or fail on any file system.
std::string SafeBaseName(const std::string &baseName);

// Names of the picture files directly in the folder (sub-folders whose name passes the test
// included), in NaturalLess order. Throws LumoraError when the folder cannot be listed whole.
std::vector<std::string> CollectPictures(const std::string &sourceFolder);

// "<last element of the source folder> Revised".
std::string OutputFolderName(const std::string &sourceFolder);

} // namespace lumora

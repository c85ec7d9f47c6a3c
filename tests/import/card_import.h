// A camera card and a photo folder in a temporary folder, and the options the wizard and the
// command line give an import of that card: the fixture of the import option tests.
#pragma once

#include "common/local_time.h"
#include "import/import_run.h"
#include "import/run_folders.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace lumora::testing {

class CardImportTest : public ::testing::Test {
protected:
  void SetUp() override { std::filesystem::create_directories(FsPath(dest)); }

  // A time-grouped import (60 minutes) of the card into the photo folder.
  ImportOptions Options(ImportOperation op, bool skip = false) const {
    ImportOptions options;
    options.Operation = op;
    options.IntervalMinutes = 60;
    options.DestinationFolder = NativePath(dest + "/");
    options.SourceFolder = src;
    options.SkipImported = skip;
    return options;
  }
  // The run folder of an import started at `start`.
  std::string Run(const LocalDateTime &start) const {
    return NativePath(dest + "/" + RunFolderName(start));
  }

  TempFolder tmp;
  std::string src = tmp / "card";
  std::string dest = tmp / "photos";
};

} // namespace lumora::testing

// The terminal's end of a run (see the header).
#include "cli/run_end.h"

#include "cli/commands.h"
#include "cli/console.h"
#include "common/checksum_list.h"
#include "common/display_text.h"
#include "common/paths.h"
#include "common/photo_log.h"

#include <cstdio>
#include <string_view>

namespace lumora::cli {

namespace {

void Say(const std::string &text) {
  std::fprintf(stderr, "lumora-cli: %s\n", text.c_str());
}

// "the PDF", "the ZIP", "the checksum list", "the photo log" for the files a run may be asked
// for.
const char *KindOf(std::string_view file) {
  if (file == "Lumora.pdf") {
    return "PDF";
  }
  if (file == "Lumora.zip") {
    return "ZIP";
  }
  if (file == kChecksumListName || file == kSourceChecksumListName) {
    return "checksum list";
  }
  if (file == kPhotoLogName) {
    return "photo log";
  }
  return "file";
}

} // namespace

int EndOfRun(const RunOutcome &outcome, TerminalLog &log) {
  log.End();
  using End = RunOutcome::End;
  if (StopSignals::Caught() != 0) {
    return CancelledExitStatus(); // also when a signal cut the overwrite question short
  }
  switch (outcome.end) {
  case End::NotStarted:
    Say(outcome.message);
    return kExitNotRun;
  case End::Declined:
    return kExitNotRun; // the question, or why it was not asked, is on standard error already
  default:
    break;
  }
  for (const std::string &path : outcome.missingOutputs) {
    std::fprintf(stderr, "lumora-cli: the %s \"%s\" was not written\n", KindOf(FileNamePart(path)),
                 DisplayText(path).c_str());
  }
  // Also a standard output that failed only at the closing lines: the log the user sees is cut.
  if (outcome.end == End::Cancelled || log.CancelRequested()) {
    Say(OutcomeHeadline(outcome));
    return CancelledExitStatus();
  }
  if (!outcome.AllDone()) {
    Say(OutcomeHeadline(outcome));
  }
  return outcome.Errors() > 0 || outcome.damaged > 0 ? kExitPictureErrors : kExitOk;
}

} // namespace lumora::cli

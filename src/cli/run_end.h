// The end of a run on the terminal: what the outcome says goes to standard error in words, and
// becomes the exit status, in this one place for both sub-commands.
#pragma once

#include "cli/terminal_log.h"
#include "common/run_outcome.h"

namespace lumora::cli {

// Ends `log` (its last line and the bar), says on standard error what the user must know (a run
// that did not start or stopped early, outputs not written, a run with errors or warnings, nothing
// to do) and returns the exit status: 3 a run that did not happen, 128 + N or 130 cancelled, 1
// errors or damaged pictures, otherwise 0.
int EndOfRun(const RunOutcome &outcome, TerminalLog &log);

} // namespace lumora::cli

// The run's log on the terminal: each log line goes to standard output as the progress window
// would show it (a line is printed once it is complete, so an appended suffix stays on its
// line); a progress bar as wide as the terminal is drawn on standard error when that is a
// terminal; why a picture failed goes to standard error. A failed write to standard output (a
// reader that went away, as with "| head") cancels the run as the "Cancel" button does.
#pragma once

#include "common/text_progress_log.h"

#include <string>
#include <vector>

namespace lumora::cli {

class TerminalLog : public TextProgressLog {
public:
  TerminalLog();
  ~TerminalLog() override;
  TerminalLog(const TerminalLog &) = delete;
  TerminalLog &operator=(const TerminalLog &) = delete;

  // Prints the line still held back (the end of the run).
  void Flush();
  // Also true after a stop signal or a failed write to standard output.
  bool CancelRequested() override;
  // "lumora-cli: NAME: REASON" on standard error, after the picture's own log line.
  void PictureProblem(const std::string &name, const std::string &reason) override;
  // Standard output could not be written to.
  bool OutputBroken() const { return outputBroken_; }

protected:
  void LineAdded(const std::string &line) override;
  void LastLineChanged(const std::string &line) override;
  void ProgressChanged() override;
  void Pumped() override;

private:
  void PrintPending();
  void PrintProblems();
  void ClearBar();
  void DrawBar();
  std::string pending_;
  bool hasPending_ = false;
  std::vector<std::string> problems_; // held until the picture's line is out
  bool outputBroken_ = false;
  bool barOnTerminal_ = false;
  bool barDrawn_ = false;
  int columns_ = 0; // the terminal's width, read again after a resize
};

// While it lives, SIGINT, SIGTERM and SIGHUP stop the run the way the "Cancel" button does: the
// picture at hand is completed, its outputs are cleaned up and the PDF is closed, and no ZIP is
// written. A second Ctrl-C ends the process at once; that is safe because every output file is
// written under a hidden temporary name and renamed into place. SIGPIPE is ignored throughout
// (see IgnoreBrokenPipes).
class StopSignals {
public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals &) = delete;
  StopSignals &operator=(const StopSignals &) = delete;

  // The number of the first stop signal that arrived; 0 if none did.
  static int Caught();
};

// A write to a closed pipe fails with an error instead of ending the process, so that the run
// can notice it and clean up.
void IgnoreBrokenPipes();

// The exit status of a cancelled run: 128 + the stop signal, or 130 as for Ctrl-C when the run
// was cancelled because standard output went away.
int CancelledExitStatus();

} // namespace lumora::cli

// The run's log on the terminal: each log line goes to standard output as the progress window
// would show it (a line is printed once it is complete, so an appended suffix stays on its
// line); a progress bar as wide as the terminal is drawn on standard error when that is a
// terminal; why a picture failed goes to standard error. A failed write to standard output (a
// reader that went away, as with "| head") cancels the run as the "Cancel" button does.
#pragma once

#include "cli/console.h"
#include "common/text_progress_log.h"

#include <memory>

#include <string>
#include <vector>

namespace lumora::cli {

class TerminalLog : public TextProgressLog {
public:
  TerminalLog();
  ~TerminalLog() override;
  TerminalLog(const TerminalLog &) = delete;
  TerminalLog &operator=(const TerminalLog &) = delete;

  // Prints the line still held back and redraws the bar.
  void Flush();
  // The end of the run: prints what is held back and takes the bar away for good.
  void End();
  // Also true after a stop signal or a failed write to standard output. Redraws the bar after a
  // resize: the run reads the flag while a long picture is still being worked on.
  bool CancelRequested() override;
  // "lumora-cli: NAME: REASON" on standard error, after the picture's own log line.
  void PictureProblem(const std::string &name, const std::string &reason) override;
  // Standard output could not be written to.
  bool OutputBroken() const { return outputBroken_; }

protected:
  void LineAdded(const std::string &line) override;
  void LastLineChanged(const std::string &line) override;
  void ProgressChanged() override;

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
  std::unique_ptr<ConsoleWidth> width_; // while the bar is on a terminal
  bool barDrawn_ = false;
  bool ended_ = false;
  int columns_ = 0; // the terminal's width, read again after a resize
};

} // namespace lumora::cli

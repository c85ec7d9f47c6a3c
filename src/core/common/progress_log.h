// What a run sees of the window it runs in: its log, its progress bar, the cancel flag and its
// end. The progress window implements it with its controls, the command line on the terminal,
// the tests in memory.
#pragma once

#include <string>

namespace lumora {

class ProgressLog {
public:
  virtual ~ProgressLog() = default;

  // Appends the text as a new last line of the log.
  virtual void AddLine(const std::string &text) = 0;
  // Replaces the last line by that line followed by the text.
  virtual void AppendToLastLine(const std::string &text) = 0;
  // Replaces the status line.
  virtual void SetStatus(const std::string &text) = 0;
  // Sets maximum, then minimum, then position; then shows the bar and the "Cancel" button.
  virtual void SetProgress(int minimum, int maximum, int position) = 0;
  // Position + 1; a position beyond the maximum shows a full bar.
  virtual void StepProgress() = 0;
  // Lets pending events (painting, a "Cancel" click) be handled, then returns.
  virtual void PumpEvents() = 0;
  virtual bool CancelRequested() = 0;
  // "---", then the summary or "PROCESS CANCELED !", the status line, and the finished state.
  virtual void Finish(const std::string &summary) = 0;
  // Closes the window without its finished state once the run returns.
  virtual void Abandon() = 0;
  // Why a picture failed, or that it converted only in part ("damaged, decoded in part"), by
  // its file name (the import: by its path; also a source folder that could not be listed). The
  // window's log line carries only the fixed suffix; a face that can say more (the command line,
  // on standard error) overrides this.
  virtual void PictureProblem(const std::string &name, const std::string &reason) {
    (void)name;
    (void)reason;
  }
};

// The closing lines every face writes in Finish: "---", then the summary and the status "All
// done.", or after a cancel "PROCESS CANCELED !" and "Process canceled.".
inline void WriteClosingLines(ProgressLog &log, const std::string &summary) {
  log.AddLine("---");
  if (log.CancelRequested()) {
    log.AddLine("PROCESS CANCELED !");
    log.SetStatus("Process canceled.");
  } else {
    log.AddLine(summary);
    log.SetStatus("All done.");
  }
}

// The confirmation a run may need (the overwrite question): true only for "Yes".
class Confirmation {
public:
  virtual ~Confirmation() = default;
  virtual bool AskYesNo(const std::string &question) = 0;
};

} // namespace lumora

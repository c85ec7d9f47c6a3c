// A ProgressLog kept as plain text lines: the command line prints from it and the tests read it.
// The cancel flag behaves exactly as in the progress window.
#pragma once

#include "common/progress_log.h"

#include <atomic>
#include <string>
#include <vector>

namespace lumora {

class TextProgressLog : public ProgressLog {
public:
  void AddLine(const std::string &text) override;
  void AppendToLastLine(const std::string &text) override;
  void SetStatus(const std::string &text) override;
  void SetProgress(int minimum, int maximum, int position) override;
  void StepProgress() override;
  bool CancelRequested() override { return cancel_.load(); }

  // Sets the cancel flag, as the "Cancel" button does. Safe from a signal handler's thread.
  void RequestCancel() { cancel_.store(true); }

  const std::vector<std::string> &Lines() const { return lines_; }
  const std::string &Status() const { return status_; }
  int Minimum() const { return minimum_; }
  int Maximum() const { return maximum_; }
  int Position() const { return position_; }
  bool ProgressShown() const { return progressShown_; }

protected:
  // Hooks for faces that show the log as it grows (the command line prints each line).
  virtual void LineAdded(const std::string & /*line*/) {}
  virtual void LastLineChanged(const std::string & /*line*/) {}
  virtual void ProgressChanged() {}

private:
  std::vector<std::string> lines_;
  std::string status_ = "In progress, please wait...";
  int minimum_ = 0;
  int maximum_ = 0;
  int position_ = 0;
  bool progressShown_ = false;
  std::atomic<bool> cancel_{false};
};

} // namespace lumora

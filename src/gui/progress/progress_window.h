// The progress window: the modal window in which a run (the conversion, the import) executes on a
// worker thread, showing its log, status and progress. The window is given the run as a job; the
// job's ProgressLog posts to the window thread, and the overwrite question waits for its answer.
#pragma once

#include "app/tool_dialog.h"
#include "app/window_services.h"
#include "common/progress_log.h"
#include "conversion/conversion_options.h"
#include "import/import_run.h"

#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QThread;

namespace lumora {

// A run as the progress window executes it: on a worker thread, reporting through `log` and
// asking `confirm` before it overwrites anything; it returns what happened.
using ProgressJob = std::function<RunOutcome(ProgressLog &log, Confirmation &confirm)>;

// The conversion run of `options` as a job.
ProgressJob ConversionJob(ConversionOptions options);
// The import run of what `scan` found as a job; it holds its own copy of the findings, and the
// run's locks for as long as it runs.
ProgressJob ImportJob(ImportOptions options, ImportScan scan);

// How the end of a run looks in the window: the notice's text and tone, and the status line.
struct EndOfRunView {
  enum class Tone { Done, Neutral, Warning, Error };
  QString notice;
  QString status;
  Tone tone = Tone::Done;
};
EndOfRunView ViewOf(const RunOutcome &outcome);

class ProgressWindow : public ToolDialog {
  Q_OBJECT
public:
  explicit ProgressWindow(const WindowServices &services, QWidget *parent = nullptr);
  ~ProgressWindow() override;

  // Shows the window modally with a fresh log and runs `job` in it on a worker thread; returns
  // when the user has closed the window ("Ok": Accepted) or the job abandoned the run (Rejected).
  int Run(ProgressJob job);

  // How the last run ended, once it has.
  const std::optional<RunOutcome> &LastOutcome() const { return lastOutcome_; }

  // True from the start of a job until its end has reached the window.
  bool Running() const { return worker_ != nullptr; }
  // The cancel request of the current run; "Cancel" sets it, the run reads it before each
  // picture.
  bool CancelRequested() const { return cancel_->load(); }

protected:
  void changeEvent(QEvent *event) override;

public slots:
  // Escape and the window manager's close request close the window only once "Ok" is offered.
  void reject() override;

private:
  class WorkerLog;
  struct JobEnd {
    RunOutcome outcome;
    std::optional<QString> failure; // the run broke off with an exception
  };

  void Reset();
  void StartJob(ProgressJob job);
  void JobEnded(const JobEnd &end);
  void ShowEnd(const EndOfRunView &view);
  void ShowFinishedState();
  // The notices' colours for the palette the window has now.
  void ApplyColours();

  // ProgressLog on the window thread; WorkerLog posts these.
  void AddLine(const QString &text);
  void AppendToLastLine(const QString &text);
  void SetStatus(const QString &text);
  void SetProgress(int minimum, int maximum, int position);
  void StepProgress();
  bool AskYesNo(const QString &question);

  // The overwrite question, and the error box of a run that broke off.
  UserPrompts prompts_;
  QLabel *runningNotice_;
  QLabel *finishedNotice_;
  QPlainTextEdit *logView_;
  QLabel *statusLine_;
  QProgressBar *progressBar_;
  QPushButton *cancelButton_;
  QPushButton *okButton_;

  // Shared with the worker, which may still read it after the window is gone.
  std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<WorkerLog> log_;
  QThread *worker_ = nullptr;
  int position_ = 0; // the bar's position as the run counts it, also beyond its range
  std::optional<RunOutcome> lastOutcome_;
  EndOfRunView::Tone finishedTone_ = EndOfRunView::Tone::Done;
};

} // namespace lumora

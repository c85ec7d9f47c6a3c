// The progress window: the modal window in which the conversion run and the import run execute,
// showing their log, status and progress through ProgressLog.
#pragma once

#include "app/tool_dialog.h"
#include "app/user_prompts.h"
#include "common/progress_log.h"
#include "conversion/conversion_options.h"
#include "import/import_run.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace lumora {

class TFormReport : public ToolDialog, public ProgressLog {
  Q_OBJECT
public:
  explicit TFormReport(QWidget *parent = nullptr);

  // What the next showing runs; the starter sets it before setting RunMode and showing.
  void PrepareConversion(const ConversionOptions &options);
  void PrepareImport(const ImportOptions &options, const ImportList *list);

  // ProgressLog on the window's controls.
  void AddLine(const std::string &text) override;
  void AppendToLastLine(const std::string &text) override;
  void SetStatus(const std::string &text) override;
  void SetProgress(int minimum, int maximum, int position) override;
  void StepProgress() override;
  void PumpEvents() override;
  bool CancelRequested() override { return cancelFlag_; }
  void Finish(const std::string &summary) override;
  void Abandon() override;

  // True while a run executes in the window.
  bool Running() const { return running_; }

  // The reset and start of a showing; nothing while a run is going (it must not be reset
  // under the run).
  void FormShow() override;
  void BtnCancelClick();
  void Timer1Timer();
  void Timer2Timer();

  QLabel *Label2;
  QLabel *Label3;
  QPlainTextEdit *Memo1;
  QLabel *Label1;
  QProgressBar *ProgressBar1;
  QPushButton *BtnCancel;
  QPushButton *BtnOK;
  QTimer *Timer1;
  QTimer *Timer2;

  UserPrompts prompts = StandardPrompts();

public slots:
  void reject() override;

private:
  // Runs one job inside a timer event; a failure that leaves the job is reported and the window
  // is still brought to a state that "Ok" can close.
  template <typename Job> void RunGuarded(Job &&job);
  void ShowFinishedState();

  ConversionOptions conversionOptions_;
  ImportOptions importOptions_;
  const ImportList *importList_ = nullptr;
  bool cancelFlag_ = false;
  bool abandoned_ = false;
  bool running_ = false;
  int position_ = 0; // the bar's position as the run counts it, also beyond its range
};

} // namespace lumora

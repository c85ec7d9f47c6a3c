// The progress window and the ProgressLog of its jobs. A job runs on a worker thread; what it
// reports reaches the window as queued calls, in the order the job made them, so the window
// thread never waits for the job and no window can be entered again in the middle of a run.
#include "progress/progress_window.h"

#include "app/text_colours.h"
#include "common/errors.h"
#include "common/local_time.h"
#include "common/version.h"
#include "conversion/conversion_run.h"

#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <mutex>

namespace lumora {

namespace {

constexpr int kDesignWidth = 716;
constexpr int kDesignHeight = 326;
constexpr int kNoticeWidth = 184;

// The notices' hues; each is made readable against the window's own background.
const QColor kRunningColour(0xd0, 0x00, 0x00);
const QColor kDoneColour(0x00, 0x8a, 0x00);
const QColor kWarningColour(0xb3, 0x59, 0x00);
const QColor kErrorColour(0xc0, 0x00, 0x00);
// A reason under a picture's log line.
const QString kReasonIndent = QStringLiteral("      ");

// Around each log line, so that a name in a right-to-left script is shown in its own direction
// without turning the line (and what the run appends to it) around.
const QChar kFirstStrongIsolate(0x2068);
const QChar kPopDirectionalIsolate(0x2069);

QString Text(const std::string &utf8) {
  return QString::fromStdString(utf8);
}

QLabel *Notice(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  QFont font(QStringLiteral("Verdana"));
  font.setPixelSize(15);
  font.setBold(true);
  label->setFont(font);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A notice's text, and the height it needs in the notices' column: the row holding it grows to
// that height with any font the system substitutes for Verdana, rather than cutting lines off.
void SetNoticeText(QLabel *notice, const QString &text) {
  notice->setText(text);
  notice->setMinimumHeight(notice->heightForWidth(kNoticeWidth));
}

} // namespace

ProgressJob ConversionJob(ConversionOptions options) {
  return [options = std::move(options)](ProgressLog &log, Confirmation &confirm) {
    return RunConversion(options, log, confirm);
  };
}

ProgressJob ImportJob(ImportOptions options, ImportScan scan) {
  return [options = std::move(options), scan = std::move(scan)](ProgressLog &log, Confirmation &) {
    return RunImport(options, scan, log, LocalNow());
  };
}

EndOfRunView ViewOf(const RunOutcome &outcome) {
  using End = RunOutcome::End;
  using Tone = EndOfRunView::Tone;
  const QString headline = QString::fromStdString(OutcomeHeadline(outcome));
  switch (outcome.end) {
  case End::Cancelled:
    return {headline, QStringLiteral("Process canceled."), Tone::Neutral};
  case End::NothingToDo:
    // The notice names the folder; the narrow status line only says what happened.
    return {headline, QStringLiteral("No pictures found."), Tone::Neutral};
  case End::NotStarted:
  case End::Declined:
    return {headline, QStringLiteral("The run did not start."), Tone::Error};
  case End::Stopped: {
    // The notice gives the reason; the status line counts the errors as a finished run's does.
    RunOutcome counted = outcome;
    counted.end = End::Finished;
    return {headline, QString::fromStdString(OutcomeHeadline(counted)), Tone::Error};
  }
  case End::Finished:
    break;
  }
  if (outcome.AllDone()) {
    return {QStringLiteral("Process is completed."), QStringLiteral("All done."), Tone::Done};
  }
  return {headline, headline, outcome.Errors() > 0 ? Tone::Error : Tone::Warning};
}

// The job's ProgressLog and Confirmation, called on the worker thread. Everything it shows is
// posted to the window; a question waits until the window thread has an answer, or until the
// window goes away (then the answer is "No").
class ProgressWindow::WorkerLog : public ProgressLog, public Confirmation {
public:
  WorkerLog(ProgressWindow &window, std::shared_ptr<std::atomic<bool>> cancel)
      : window_(window), cancel_(std::move(cancel)) {}

  void AddLine(const std::string &text) override {
    Post([text](ProgressWindow &w) { w.AddLine(Text(text)); });
  }
  void AppendToLastLine(const std::string &text) override {
    Post([text](ProgressWindow &w) { w.AppendToLastLine(Text(text)); });
  }
  void SetStatus(const std::string &text) override {
    Post([text](ProgressWindow &w) { w.SetStatus(Text(text)); });
  }
  void SetProgress(int minimum, int maximum, int position) override {
    Post([=](ProgressWindow &w) { w.SetProgress(minimum, maximum, position); });
  }
  void StepProgress() override {
    Post([](ProgressWindow &w) { w.StepProgress(); });
  }
  bool CancelRequested() override { return cancel_->load(); }
  // The reason stands on its own indented line under the picture's line.
  void PictureProblem(const std::string &, const std::string &reason) override {
    AddLine(kReasonIndent.toStdString() + reason);
  }

  bool AskYesNo(const std::string &question) override {
    std::unique_lock lock(mutex_);
    if (closing_) {
      return false;
    }
    answer_.reset();
    failure_.reset();
    Post([this, question](ProgressWindow &w) {
      bool yes = false;
      std::optional<std::string> failure;
      try {
        yes = w.AskYesNo(Text(question));
      } catch (const std::exception &error) {
        failure = error.what();
      } catch (...) {
        failure = "An unexpected error occurred.";
      }
      const std::lock_guard answered(mutex_);
      answer_ = yes;
      failure_ = failure;
      asked_.notify_all();
    });
    asked_.wait(lock, [this] { return answer_.has_value() || closing_; });
    if (failure_) {
      throw LumoraError(*failure_);
    }
    return answer_.value_or(false);
  }

  // The window is going away: a question that waits is answered "No".
  void Close() {
    const std::lock_guard lock(mutex_);
    closing_ = true;
    asked_.notify_all();
  }

private:
  template <typename Call> void Post(Call call) {
    ProgressWindow *window = &window_;
    // The window is the context: calls still queued when it is destroyed are dropped.
    QMetaObject::invokeMethod(
        window, [window, call = std::move(call)] { call(*window); }, Qt::QueuedConnection);
  }

  ProgressWindow &window_;
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::mutex mutex_;
  std::condition_variable asked_;
  std::optional<bool> answer_;
  std::optional<std::string> failure_;
  bool closing_ = false;
};

ProgressWindow::ProgressWindow(const WindowServices &services, QWidget *parent)
    : ToolDialog(parent, QString::fromUtf8(kAppTitle), QSize(kDesignWidth, kDesignHeight)),
      prompts_(services.prompts) {
  QWidget *client = Client();
  runningNotice_ = Notice(
      QStringLiteral(
          "Processing Pictures - Do not use your computer until the process is completed!\n\n"
          "Depending on how many pictures that are being processed, this could take a while!"),
      client);
  runningNotice_->setObjectName(QStringLiteral("runningNotice"));
  finishedNotice_ = Notice(QStringLiteral("Process is completed."), client);
  finishedNotice_->setObjectName(QStringLiteral("finishedNotice"));

  logView_ = new QPlainTextEdit(client);
  logView_->setObjectName(QStringLiteral("logView"));
  logView_->setAccessibleName(QStringLiteral("Log of the run"));
  logView_->setReadOnly(true);
  // Read-only, yet reachable with Tab and scrolled with the arrow and page keys.
  logView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  logView_->setFocusPolicy(Qt::StrongFocus);
  logView_->setTabChangesFocus(true);
  logView_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  logView_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // The log speaks English: its lines read from the left whatever the names in them.
  QTextOption lines = logView_->document()->defaultTextOption();
  lines.setTextDirection(Qt::LeftToRight);
  logView_->document()->setDefaultTextOption(lines);

  statusLine_ = new QLabel(client);
  statusLine_->setObjectName(QStringLiteral("statusLine"));
  statusLine_->setAccessibleName(QStringLiteral("Status"));
  statusLine_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  statusLine_->setTextFormat(Qt::PlainText);
  statusLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  progressBar_ = new QProgressBar(client);
  progressBar_->setObjectName(QStringLiteral("progressBar"));
  progressBar_->setAccessibleName(QStringLiteral("Progress of the run"));
  progressBar_->setTextVisible(false);
  progressBar_->setMinimumWidth(120);

  cancelButton_ = new QPushButton(QStringLiteral("&Cancel"), client);
  cancelButton_->setObjectName(QStringLiteral("cancelButton"));
  // Enter presses a focused button, and "Ok" once the run has finished.
  cancelButton_->setAutoDefault(true);
  okButton_ = new QPushButton(QStringLiteral("&Ok"), client);
  okButton_->setObjectName(QStringLiteral("okButton"));
  okButton_->setAutoDefault(true);
  okButton_->setDefault(true);
  okButton_->setMinimumWidth(88);

  // The notices in a left column over "Cancel"; the log to their right over the bottom row of
  // status line, bar and "Ok".
  auto *grid = new QGridLayout(client);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  for (QLabel *notice : {runningNotice_, finishedNotice_}) {
    notice->setMinimumWidth(kNoticeWidth);
    notice->setMaximumWidth(kNoticeWidth);
    notice->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    SetNoticeText(notice, notice->text());
    grid->addWidget(notice, 0, 0);
  }
  grid->addWidget(logView_, 0, 1, 1, 3);
  grid->addWidget(cancelButton_, 1, 0, Qt::AlignLeft);
  grid->addWidget(statusLine_, 1, 1);
  grid->addWidget(progressBar_, 1, 2);
  grid->addWidget(okButton_, 1, 3);
  grid->setColumnStretch(1, 3);
  grid->setColumnStretch(2, 2);
  grid->setRowStretch(0, 1);
  setTabOrder(logView_, cancelButton_);
  setTabOrder(cancelButton_, okButton_);

  connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel_->store(true); });
  connect(okButton_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  Reset();
}

ProgressWindow::~ProgressWindow() {
  if (worker_ != nullptr) {
    // The run stops at its next picture; a question it waits on is answered "No".
    cancel_->store(true);
    log_->Close();
    worker_->wait();
    delete worker_;
  }
}

int ProgressWindow::Run(ProgressJob job) {
  Reset();
  StartJob(std::move(job));
  return exec();
}

void ProgressWindow::Reset() {
  cancel_->store(false);
  cancelButton_->hide();
  progressBar_->hide();
  runningNotice_->show();
  finishedNotice_->hide();
  SetNoticeText(finishedNotice_, QStringLiteral("Process is completed."));
  finishedTone_ = EndOfRunView::Tone::Done;
  ApplyColours();
  lastOutcome_.reset();
  logView_->clear();
  statusLine_->setText(QStringLiteral("In progress, please wait..."));
  okButton_->hide();
  position_ = 0;
  progressBar_->reset();
}

void ProgressWindow::StartJob(ProgressJob job) {
  log_ = std::make_unique<WorkerLog>(*this, cancel_);
  WorkerLog *log = log_.get();
  worker_ = QThread::create([this, log, job = std::move(job)] {
    // Shared, not copied: the window reads it once the worker has ended.
    const auto end = std::make_shared<JobEnd>();
    try {
      end->outcome = job(*log, *log);
    } catch (const std::exception &error) {
      end->failure = QString::fromUtf8(error.what());
    } catch (...) {
      end->failure = QStringLiteral("An unexpected error occurred.");
    }
    // The last call of the job: after everything the run posted.
    QMetaObject::invokeMethod(
        this, [this, end] { JobEnded(*end); }, Qt::QueuedConnection);
  });
  worker_->start();
}

void ProgressWindow::JobEnded(const JobEnd &end) {
  worker_->wait();
  delete worker_;
  worker_ = nullptr;
  if (end.failure) {
    // The run broke off without its end: the failure goes into the log and a box, and the window
    // still ends so that "Ok" closes it.
    AddLine(QStringLiteral("Error: ") + *end.failure);
    ShowEnd(
        {*end.failure, QStringLiteral("Process stopped by an error."), EndOfRunView::Tone::Error});
    if (prompts_.showError) {
      prompts_.showError(this, *end.failure);
    }
    return;
  }
  lastOutcome_ = end.outcome;
  if (end.outcome.end == RunOutcome::End::Declined) {
    done(QDialog::Rejected); // the user kept the earlier outputs: nothing to show
    return;
  }
  ShowEnd(ViewOf(end.outcome));
  if (end.outcome.end == RunOutcome::End::NotStarted) {
    const QString message = QString::fromStdString(end.outcome.message);
    if (logView_->document()->isEmpty()) {
      AddLine(QStringLiteral("Error: ") + message); // the log says it too, as the terminal does
    }
    if (prompts_.showError) {
      prompts_.showError(this, message);
    }
  }
}

void ProgressWindow::ShowEnd(const EndOfRunView &view) {
  statusLine_->setText(view.status);
  SetNoticeText(finishedNotice_, view.notice);
  finishedTone_ = view.tone;
  ApplyColours();
  ShowFinishedState();
}

void ProgressWindow::ApplyColours() {
  const QColor background = palette().color(QPalette::Window);
  const auto paint = [&background](QLabel *label, const QColor &hue) {
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, ReadableColour(hue, background));
    label->setPalette(colours);
  };
  paint(runningNotice_, kRunningColour);
  switch (finishedTone_) {
  case EndOfRunView::Tone::Done:
    paint(finishedNotice_, kDoneColour);
    break;
  case EndOfRunView::Tone::Neutral:
    paint(finishedNotice_, palette().color(QPalette::WindowText));
    break;
  case EndOfRunView::Tone::Warning:
    paint(finishedNotice_, kWarningColour);
    break;
  case EndOfRunView::Tone::Error:
    paint(finishedNotice_, kErrorColour);
    break;
  }
}

void ProgressWindow::changeEvent(QEvent *event) {
  ToolDialog::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    ApplyColours();
  }
}

void ProgressWindow::AddLine(const QString &text) {
  logView_->appendPlainText(kFirstStrongIsolate + text + kPopDirectionalIsolate);
}

void ProgressWindow::AppendToLastLine(const QString &text) {
  QTextCursor cursor(logView_->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
}

void ProgressWindow::SetStatus(const QString &text) {
  statusLine_->setText(text);
}

void ProgressWindow::SetProgress(int minimum, int maximum, int position) {
  progressBar_->setMaximum(maximum);
  progressBar_->setMinimum(minimum);
  position_ = position;
  // The bar ignores values outside its range; the run's count may start below the minimum
  // (an empty bar) or step past the maximum (a full bar).
  if (position_ > progressBar_->maximum()) {
    progressBar_->setValue(progressBar_->maximum());
  } else if (position_ < progressBar_->minimum()) {
    progressBar_->reset();
  } else {
    progressBar_->setValue(position_);
  }
  progressBar_->show();
  cancelButton_->show();
}

void ProgressWindow::StepProgress() {
  ++position_;
  if (position_ > progressBar_->maximum()) {
    progressBar_->setValue(progressBar_->maximum());
  } else if (position_ >= progressBar_->minimum()) {
    progressBar_->setValue(position_);
  }
}

bool ProgressWindow::AskYesNo(const QString &question) {
  return prompts_.askYesNo && prompts_.askYesNo(this, question);
}

void ProgressWindow::ShowFinishedState() {
  runningNotice_->hide();
  finishedNotice_->show();
  okButton_->show();
  progressBar_->hide();
  cancelButton_->hide();
  okButton_->setFocus();
}

void ProgressWindow::reject() {
  // Escape and the window manager's close request must not pull the window away from a running
  // job; once "Ok" is offered they close it like "Ok".
  if (!okButton_->isHidden()) {
    done(QDialog::Accepted);
  }
}

} // namespace lumora

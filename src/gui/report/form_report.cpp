// The progress window and its ProgressLog. A run executes inside Timer1's or Timer2's event and
// lets the window handle pending events (painting, the "Cancel" click) through PumpEvents.
#include "report/form_report.h"

#include "app/guarded.h"
#include "app/run_mode.h"
#include "common/local_time.h"
#include "common/version.h"
#include "conversion/conversion_run.h"

#include <QApplication>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>

#include <exception>
#include <optional>

namespace lumora {

namespace {

constexpr int kClientWidth = 716;
constexpr int kClientHeight = 326;

QString Text(const std::string &utf8) {
  return QString::fromStdString(utf8);
}

// The overwrite question of the conversion run, asked with a Yes/No box over the window.
class WindowConfirmation : public Confirmation {
public:
  explicit WindowConfirmation(TFormReport &window) : window_(window) {}
  bool AskYesNo(const std::string &question) override {
    return window_.prompts.askYesNo && window_.prompts.askYesNo(&window_, Text(question));
  }

private:
  TFormReport &window_;
};

QFont NoticeFont() {
  QFont font(QStringLiteral("Verdana"));
  font.setPixelSize(15);
  font.setBold(true);
  return font;
}

} // namespace

TFormReport::TFormReport(QWidget *parent)
    : ToolDialog(parent, QString::fromUtf8(kAppTitle), QSize(kClientWidth, kClientHeight)) {
  QWidget *client = Client();
  Label2 = new QLabel(client);
  Label2->setGeometry(8, 8, 184, 240);
  Label2->setFont(NoticeFont());
  Label2->setStyleSheet(QStringLiteral("color: #d00000;"));
  Label2->setWordWrap(true);
  Label2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Label2->setText(QStringLiteral(
      "Processing Pictures - Do not use your computer until the process is completed!\n\n"
      "Depending on how many pictures that are being processed, this could take a while!"));

  Label3 = new QLabel(client);
  Label3->setGeometry(Label2->geometry());
  Label3->setFont(NoticeFont());
  Label3->setStyleSheet(QStringLiteral("color: #008a00;"));
  Label3->setWordWrap(true);
  Label3->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Label3->setText(QStringLiteral("Process is completed."));

  Memo1 = new QPlainTextEdit(client);
  Memo1->setGeometry(200, 8, 508, 272);
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);

  Label1 = new QLabel(client);
  Label1->setGeometry(200, 286, 300, 32);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  ProgressBar1 = new QProgressBar(client);
  ProgressBar1->setGeometry(420, 292, 196, 20);
  ProgressBar1->setTextVisible(false);

  BtnCancel = new QPushButton(QStringLiteral("Cancel"), client);
  BtnCancel->setGeometry(8, 288, 100, 30);
  // Enter presses a focused button, and "Ok" once the run has finished.
  BtnCancel->setAutoDefault(true);
  BtnCancel->hide();

  BtnOK = new QPushButton(QStringLiteral("Ok"), client);
  BtnOK->setGeometry(kClientWidth - 8 - 88, 288, 88, 30);
  BtnOK->setAutoDefault(true);
  BtnOK->setDefault(true);

  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  Timer2 = new QTimer(this);
  Timer2->setInterval(100);

  connect(BtnCancel, &QPushButton::clicked, this, Guarded([this] { BtnCancelClick(); }));
  connect(BtnOK, &QPushButton::clicked, this, Guarded([this] { done(QDialog::Accepted); }));
  connect(Timer1, &QTimer::timeout, this, Guarded([this] { Timer1Timer(); }));
  connect(Timer2, &QTimer::timeout, this, Guarded([this] { Timer2Timer(); }));
}

void TFormReport::PrepareConversion(const ConversionOptions &options) {
  conversionOptions_ = options;
}

void TFormReport::PrepareImport(const ImportOptions &options, const ImportList *list) {
  importOptions_ = options;
  importList_ = list;
}

void TFormReport::FormShow() {
  if (running_) {
    return;
  }
  cancelFlag_ = false;
  BtnCancel->hide();
  ProgressBar1->hide();
  Label2->show();
  Label3->hide();
  Memo1->clear();
  Label1->setText(QStringLiteral("In progress, please wait..."));
  BtnOK->hide();
  abandoned_ = false;
  position_ = 0;
  ProgressBar1->reset();
  const std::optional<RunMode> mode = CurrentRunMode();
  if (mode == RunMode::Conversion) {
    Timer1->start();
  } else if (mode == RunMode::Import) {
    Timer2->start();
  }
}

void TFormReport::BtnCancelClick() {
  cancelFlag_ = true;
}

void TFormReport::Timer1Timer() {
  Timer1->stop();
  if (running_) {
    return;
  }
  RunGuarded([this] {
    WindowConfirmation confirmation(*this);
    RunConversion(conversionOptions_, *this, confirmation);
  });
}

void TFormReport::Timer2Timer() {
  Timer2->stop();
  if (running_) {
    return;
  }
  RunGuarded([this] {
    const ImportList empty;
    RunImport(importOptions_, importList_ != nullptr ? *importList_ : empty, *this, LocalNow());
  });
}

template <typename Job> void TFormReport::RunGuarded(Job &&job) {
  std::optional<QString> failure;
  running_ = true;
  try {
    job();
  } catch (const std::exception &error) {
    failure = QString::fromUtf8(error.what());
  } catch (...) {
    failure = QStringLiteral("An unexpected error occurred.");
  }
  running_ = false;
  if (failure) {
    // The run never reached Finish: the failure goes into the log and a box, and the window
    // still ends in its finished state so that "Ok" closes it.
    AddLine("Error: " + failure->toStdString());
    Label1->setText(QStringLiteral("Process stopped by an error."));
    ShowFinishedState();
    if (prompts.showError) {
      prompts.showError(this, *failure);
    }
    return;
  }
  if (abandoned_) {
    done(QDialog::Rejected);
  }
}

void TFormReport::AddLine(const std::string &text) {
  Memo1->appendPlainText(Text(text));
}

void TFormReport::AppendToLastLine(const std::string &text) {
  QTextCursor cursor(Memo1->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(Text(text));
}

void TFormReport::SetStatus(const std::string &text) {
  Label1->setText(Text(text));
}

void TFormReport::SetProgress(int minimum, int maximum, int position) {
  ProgressBar1->setMaximum(maximum);
  ProgressBar1->setMinimum(minimum);
  position_ = position;
  // The bar ignores values outside its range; the run's count may start below the minimum
  // (an empty bar) or step past the maximum (a full bar).
  if (position_ > ProgressBar1->maximum()) {
    ProgressBar1->setValue(ProgressBar1->maximum());
  } else if (position_ < ProgressBar1->minimum()) {
    ProgressBar1->reset();
  } else {
    ProgressBar1->setValue(position_);
  }
  ProgressBar1->show();
  BtnCancel->show();
}

void TFormReport::StepProgress() {
  ++position_;
  if (position_ > ProgressBar1->maximum()) {
    ProgressBar1->setValue(ProgressBar1->maximum());
  } else if (position_ >= ProgressBar1->minimum()) {
    ProgressBar1->setValue(position_);
  }
}

void TFormReport::PumpEvents() {
  QCoreApplication::processEvents();
}

void TFormReport::Finish(const std::string &summary) {
  WriteClosingLines(*this, summary);
  ShowFinishedState();
}

void TFormReport::Abandon() {
  // The window closes once the run has returned to the timer handler.
  abandoned_ = true;
  setResult(QDialog::Rejected);
}

void TFormReport::ShowFinishedState() {
  Label2->hide();
  Label3->show();
  BtnOK->show();
  ProgressBar1->hide();
  BtnCancel->hide();
  BtnOK->setFocus();
}

void TFormReport::reject() {
  // Escape and the window manager's close request must not pull the window away from a running
  // job; once "Ok" is offered they close it like "Ok".
  if (!BtnOK->isHidden()) {
    done(QDialog::Accepted);
  }
}

} // namespace lumora

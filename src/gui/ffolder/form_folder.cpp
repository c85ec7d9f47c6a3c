// The import wizard window.
#include "ffolder/form_folder.h"

#include "app/guarded.h"
#include "app/run_mode.h"
#include "common/version.h"
#include "ffolder/directory_edit.h"
#include "ffolder/preferences.h"
#include "import/import_run.h"
#include "report/form_report.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace lumora {

namespace {

// Leads an import through two stages: a scan of SourceFolder fills importList_ and otherFiles_
// while a cover hides the options, then Start passes both to the report window and runs it
// modally. FormShow resets the controls and starts a timer, whose first tick does the scan. The
// scan processes events and the report runs its own event loop, so handlers can be entered while
// either is under way; scanning_ and importing_ turn such calls away.
constexpr int kClientWidth = 388;
constexpr int kClientHeight = 448;
// Two lines: the closing count with the files left on the source does not fit on one.
constexpr int kStatusHeight = 44;

QString CountText(const char *prefix, std::size_t count) {
  return QString::fromLatin1(prefix) + QString::number(count) + QStringLiteral(" image(s) found");
}

QLabel *WrappedText(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

} // namespace

TFormFolder::TFormFolder(QWidget *parent)
    : ToolDialog(parent, QString::fromUtf8(kAppTitle) + QStringLiteral(" - Import Wizard"),
                 QSize(kClientWidth, kClientHeight)) {
  QWidget *client = Client();
  Label1 = new QLabel(client);
  Label1->setGeometry(10, 4, kClientWidth - 20, kStatusHeight - 4);
  QFont statusFont = Label1->font();
  statusFont.setBold(true);
  Label1->setFont(statusFont);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  options_ = new QWidget(client);
  // The options take what the status line leaves: 388 wide and 448 - 44 = 404 high, starting at y
  // = 44.
  options_->setGeometry(0, kStatusHeight, kClientWidth, kClientHeight - kStatusHeight);
  auto *column = new QVBoxLayout(options_);
  column->setContentsMargins(10, 4, 10, 10);
  column->setSpacing(8);

  GroupBox1 = new QGroupBox(QStringLiteral("File operation"), options_);
  auto *operation = new QVBoxLayout(GroupBox1);
  RBMove = new QRadioButton(QStringLiteral("Move files"), GroupBox1);
  RBCopy = new QRadioButton(QStringLiteral("Copy files"), GroupBox1);
  RBMove->setChecked(true);
  operation->addWidget(RBMove);
  operation->addWidget(RBCopy);
  operation->addWidget(WrappedText(
      QStringLiteral("Please choose carefully: Move operation deletes original files, copy leaves "
                     "them unchanged."),
      GroupBox1));
  column->addWidget(GroupBox1);

  GroupBox2 = new QGroupBox(QStringLiteral("Time interval"), options_);
  auto *interval = new QVBoxLayout(GroupBox2);
  SpinEdit1 = new QSpinBox(GroupBox2);
  // The spin box also clamps values set by code, so a stored interval outside this range ends up
  // at the nearer limit.
  SpinEdit1->setRange(kMinInterval, kMaxInterval);
  SpinEdit1->setValue(kDefaultInterval);
  SpinEdit1->setSuffix(QStringLiteral(" min"));
  SpinEdit1->setMaximumWidth(110);
  interval->addWidget(SpinEdit1);
  interval->addWidget(WrappedText(
      QStringLiteral(
          "Lumora can divide the photos you are importing by time intervals. If any two pictures "
          "have a larger time difference than you define then they will be copied into separate "
          "folders. If you set it to a time interval of zero then all pictures will be copied "
          "into the same folder. Lumora remembers the preferences you set for the file "
          "operation, time interval and destination folder."),
      GroupBox2));
  column->addWidget(GroupBox2);

  Label3 = new QLabel(QStringLiteral("Destination folder"), options_);
  column->addWidget(Label3);
  DirectoryEdit1 = new DirectoryEdit(options_);
  column->addWidget(DirectoryEdit1);
  // The stretch takes the spare height, which keeps the buttons at the bottom.
  column->addStretch(1);

  auto *buttons = new QHBoxLayout();
  Button2 = new QPushButton(QStringLiteral("Cancel"), options_);
  Button1 = new QPushButton(QStringLiteral("Start"), options_);
  // Enter presses the focused button; neither is the default, so Enter in the destination field
  // starts nothing (and nothing can be pressed under the cover panel).
  Button1->setAutoDefault(true);
  Button2->setAutoDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(Button2);
  buttons->addWidget(Button1);
  column->addLayout(buttons);

  Panel1 = new QWidget(client);
  // A plain child widget paints no background of its own; without the fill the options would show
  // through the cover.
  Panel1->setAutoFillBackground(true);
  Panel1->setGeometry(options_->geometry());
  Panel1->hide();

  TmrScan = new QTimer(this);
  // The delay returns control to the event loop between FormShow and the scan. The timer would
  // repeat, but TmrScanTimer stops it at the first tick, so one start gives one scan.
  TmrScan->setInterval(100);

  connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
  connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
  connect(TmrScan, &QTimer::timeout, this, Guarded([this] { TmrScanTimer(); }));
}

// A call during a scan or an import is ignored, as a restart would empty lists that are still in
// use.
void TFormFolder::FormShow() {
  if (scanning_ || importing_) {
    return;
  }
  Init();
  TmrScan->start();
}

void TFormFolder::Init() {
  if (scanning_ || importing_) {
    return; // the scan or the import is reading ImportList
  }
  Label1->clear();
  RBMove->setChecked(true);
  DirectoryEdit1->setText(QString());
  importList_.clear();
  otherFiles_.clear();
  SpinEdit1->setValue(kDefaultInterval);
  // Comes after the defaults above, which would otherwise overwrite the loaded interval and
  // destination.
  LoadReg();
  // The cover hides the options (and keeps the keyboard off them) until the scan is complete.
  Panel1->move(0, Panel1->y());
  Panel1->show();
  Panel1->raise();
  options_->setEnabled(false);
}

void TFormFolder::TmrScanTimer() {
  // Stopped before anything else: the scan processes events, and a running timer would keep
  // ticking into this handler.
  TmrScan->stop();
  if (scanning_ || importing_) {
    return;
  }
  // Cleared also when the scan fails, so that the wizard can still be cancelled.
  struct ScanEnd {
    bool &scanning;
    ~ScanEnd() { scanning = false; }
  } end{scanning_};
  scanning_ = true;
  Label1->setText(QStringLiteral("Please wait, scanning images"));
  // Lets the label be painted before the scan occupies this thread.
  QCoreApplication::processEvents();
  ScanOptions scan;
  // Each call shows the count so far and lets waiting events through, so the window keeps
  // responding. Clicks and Escape are delivered here too, and the checks of scanning_ stop them
  // from acting on a half-filled list.
  scan.OnFound = [this] {
    Label1->setText(CountText("Please wait - ", importList_.size()));
    QCoreApplication::processEvents();
  };
  // The scan writes straight into the member, which Button1Click later hands on with the import
  // options.
  scan.OtherFiles = &otherFiles_;
  ScanFolder(SourceFolder, importList_, scan);
  QString complete = CountText("Scan complete - ", importList_.size());
  if (!otherFiles_.empty()) {
    // Said here already, so that nobody formats a card in the belief that all of it was taken.
    complete += QStringLiteral(" (%1 other files stay on the source)").arg(otherFiles_.size());
  }
  Label1->setText(complete);
  options_->setEnabled(true);
  Panel1->hide();
  // scanning_ stays true until this method returns, so Start cannot begin an import from the
  // unsorted list.
  SortImportList(importList_);
  // Must follow the enabling of options_, since a disabled button does not accept the focus.
  Button1->setFocus();
}

void TFormFolder::Button1Click() {
  if (scanning_ || importing_) {
    return;
  }
  const std::optional<std::string> destination =
      PrepareDestination(QFile::encodeName(DirectoryEdit1->text()).toStdString());
  if (!destination) {
    return; // refused without a message; the user may correct the field
  }
  // Saved only once the destination is accepted, so a refused folder is not remembered. The text
  // is stored as typed, not as PrepareDestination returned it.
  SaveReg();
  ImportOptions options;
  options.Operation = RBMove->isChecked() ? ImportOperation::Move : ImportOperation::Copy;
  options.IntervalMinutes = SpinEdit1->value();
  options.DestinationFolder = *destination;
  options.SourceFolder = SourceFolder;
  options.OtherFiles = otherFiles_;
  if (report_ != nullptr) {
    // The report gets a pointer to importList_, so the list must stay untouched until exec()
    // returns; importing_ makes Init refuse to clear it meanwhile.
    report_->PrepareImport(options, &importList_);
    SetRunMode(RunMode::Import);
    importing_ = true;
    // Clears the flag at the end of this block, before accept() runs, and also when exec() leaves
    // by an exception.
    struct ImportEnd {
      bool &importing;
      ~ImportEnd() { importing = false; }
    } end{importing_};
    report_->exec();
  }
  // The result of exec() is not read: the wizard closes as accepted however the report window
  // ended.
  accept();
}

void TFormFolder::Button2Click() {
  reject();
}

// Cancel and the Escape key both arrive here, so this one check keeps the wizard open while a scan
// or an import is using its lists.
void TFormFolder::reject() {
  if (scanning_ || importing_) {
    return;
  }
  ToolDialog::reject();
}

void TFormFolder::LoadReg() {
  const std::unique_ptr<QSettings> store = OpenPreferenceStore(PreferenceAccess::Read);
  // Without a store the default ImportPreferences fill both fields, so the controls get a value
  // either way.
  const ImportPreferences preferences = store ? LoadPreferences(*store) : ImportPreferences{};
  SpinEdit1->setValue(preferences.interval);
  DirectoryEdit1->setText(preferences.destination);
}

void TFormFolder::SaveReg() {
  // A store that cannot be written loses the preferences; the import starts all the same.
  SavePreferences(*OpenPreferenceStore(PreferenceAccess::Write),
                  {SpinEdit1->value(), DirectoryEdit1->text()});
}

} // namespace lumora

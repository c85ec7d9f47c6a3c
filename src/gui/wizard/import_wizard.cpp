// The import wizard window. The scan runs on a worker thread and posts its count to the status
// line; its list reaches the window once, when the scan has ended.
#include "wizard/import_wizard.h"

#include "app/controls.h"
#include "app/guarded.h"
#include "app/keyboard.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "common/version.h"
#include "import/import_run.h"
#include "progress/progress_window.h"
#include "wizard/directory_edit.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedLayout>
#include <QStringList>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace lumora {

namespace {

constexpr int kDesignWidth = 388;
constexpr int kDesignHeight = 448;

QString CountText(const char *prefix, std::size_t count) {
  return QString::fromLatin1(prefix) + QString::number(count) + QStringLiteral(" image(s) found");
}

// The longest text the status line shows, so that it is as high from the start as the scan's
// closing count needs and the options below do not move when the count is written.
const char *const kLongestStatus = "Scan complete - 99999 image(s) found (9999 other files stay "
                                   "on the source; 999 folder(s) could not be read)";

// The scan's status line: as high as its text, or the longest text it shows, needs at the width
// it has, in whatever font the desktop gives it.
class StatusLine : public QLabel {
public:
  using QLabel::QLabel;
  int heightForWidth(int width) const override {
    const QMargins margins = contentsMargins();
    const int textWidth = std::max(1, width - margins.left() - margins.right());
    const int longest = fontMetrics()
                            .boundingRect(QRect(0, 0, textWidth, QWIDGETSIZE_MAX), Qt::TextWordWrap,
                                          QString::fromLatin1(kLongestStatus))
                            .height();
    return std::max(QLabel::heightForWidth(width), longest + margins.top() + margins.bottom());
  }
};

// The options' scroll area: as high as the options need at its width where the screen has room,
// so that the dialog is laid out at that height; on a screen too short for them the options
// scroll instead of being squeezed.
class OptionScroll : public QScrollArea {
public:
  using QScrollArea::QScrollArea;
  bool hasHeightForWidth() const override { return widget() != nullptr; }
  int heightForWidth(int width) const override {
    const int frame = 2 * frameWidth();
    return widget()->heightForWidth(width - frame) + frame;
  }
  QSize sizeHint() const override {
    const QSize hint = widget()->sizeHint();
    return QSize(hint.width(), heightForWidth(hint.width()));
  }
  QSize minimumSizeHint() const override {
    return QSize(widget()->minimumSizeHint().width(), fontMetrics().lineSpacing() * 4);
  }
};

// The nearest existing part of the folder's path, when it is a file rather than a folder: named
// in the message, as the systems' own reasons differ ("Not a directory", "path not found").
std::string FileAmongParents(const std::string &folder) {
  std::string path = folder;
  for (std::string parent = WithoutTrailingSeparator(FolderPart(path));
       !parent.empty() && parent != path; parent = WithoutTrailingSeparator(FolderPart(path))) {
    if (PathExists(parent)) {
      return FolderExists(parent) ? std::string() : parent;
    }
    path = parent;
  }
  return {};
}

// Why Start cannot use the destination field's text (which PrepareDestination has refused), in
// the user's words: with the folder's name and the system's reason where there is one.
QString DestinationProblem(const std::string &fieldText) {
  const QString shown = QString::fromStdString(fieldText).trimmed();
  if (shown.isEmpty()) {
    return QStringLiteral("Please choose the destination folder for the pictures: type its full "
                          "path, or press the button beside the field to browse for it.");
  }
  if (!IsAbsolutePath(fieldText)) {
#ifdef _WIN32
    const QString example = QStringLiteral("such as D:\\Pictures");
#else
    const QString example = QStringLiteral("such as /home/you/Pictures");
#endif
    return QStringLiteral("The destination \"%1\" is not a full path. Please type the whole path "
                          "of the folder, %2, or press the button beside the field to browse for "
                          "it.")
        .arg(shown, example);
  }
  std::string folder = fieldText;
  while (folder.size() > 1 && IsPathSeparator(folder.back())) {
    folder.pop_back();
  }
  if (PathExists(folder) && !FolderExists(folder)) {
    return QStringLiteral("The destination \"%1\" is a file, not a folder. Please choose a "
                          "folder.")
        .arg(shown);
  }
  if (const std::string file = FileAmongParents(folder); !file.empty()) {
    return QStringLiteral("The destination folder \"%1\" cannot be created: \"%2\" is a file, "
                          "not a folder.")
        .arg(shown, QString::fromStdString(file));
  }
  if (!CreateFolders(folder)) {
    return QStringLiteral("The destination folder \"%1\" cannot be created: %2.")
        .arg(shown, QString::fromStdString(LastErrorText()));
  }
  return QStringLiteral("The destination \"%1\" cannot be used as a folder.").arg(shown);
}

} // namespace

ImportWizard::ImportWizard(const WindowServices &services, QWidget *parent)
    : ToolDialog(parent, QString::fromUtf8(kAppTitle) + QStringLiteral(" - Import Wizard"),
                 QSize(kDesignWidth, kDesignHeight)),
      prompts_(services.prompts), preferences_(services.preferences) {
  QWidget *client = Client();
  auto *column = new QVBoxLayout(client);
  column->setContentsMargins(0, 4, 0, 0);
  column->setSpacing(0);
  column->addWidget(MakeStatusLine(client));
  column->addWidget(MakePages(client), 1);
  KeepFocusInView(this);
  ChainTabOrder();
  ConnectControls();
}

QWidget *ImportWizard::MakeStatusLine(QWidget *client) {
  statusLine_ = Named(new StatusLine(client), "statusLine");
  QFont statusFont = statusLine_->font();
  statusFont.setBold(true);
  statusLine_->setFont(statusFont);
  statusLine_->setWordWrap(true);
  statusLine_->setTextFormat(Qt::PlainText);
  statusLine_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  statusLine_->setContentsMargins(10, 2, 10, 2);
  return statusLine_;
}

// The options under a blank cover that stands in front of them while the scan runs; both are laid
// out, so that the wizard has the options' size from its first showing on.
QWidget *ImportWizard::MakePages(QWidget *client) {
  auto *pages = new QWidget(client);
  auto *stack = new QStackedLayout(pages);
  stack->setStackingMode(QStackedLayout::StackAll);
  options_ = new QWidget(pages);
  scanCover_ = Named(new QWidget(pages), "scanCover");
  scanCover_->setAutoFillBackground(true);
  stack->addWidget(options_);
  stack->addWidget(scanCover_);

  // The choices scroll where the screen is too short for them; the buttons stay in view below.
  auto *optionRows = new QVBoxLayout(options_);
  optionRows->setContentsMargins(0, 0, 0, 0);
  optionRows->setSpacing(0);
  optionRows->addWidget(MakeOptionScroll(), 1);
  optionRows->addLayout(MakeButtons());
  return pages;
}

QWidget *ImportWizard::MakeOptionScroll() {
  auto *scroll = Named(new OptionScroll(options_), "optionScroll");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop of its own
  auto *fields = Named(new QWidget(scroll), "optionFields");
  scroll->setWidget(fields);
  auto *optionColumn = new QVBoxLayout(fields);
  optionColumn->setContentsMargins(10, 4, 10, 4);
  optionColumn->setSpacing(8);
  optionColumn->addWidget(MakeOperationGroup(fields));
  optionColumn->addWidget(MakeIntervalGroup(fields));

  auto *destinationLabel = new QLabel(QStringLiteral("&Destination folder"), fields);
  optionColumn->addWidget(destinationLabel);
  destinationField_ = Named(new DirectoryEdit(fields), "destinationField");
  destinationLabel->setBuddy(destinationField_->Edit);
  optionColumn->addWidget(destinationField_);
  optionColumn->addStretch(1);
  return scroll;
}

QGroupBox *ImportWizard::MakeOperationGroup(QWidget *fields) {
  auto *group = new QGroupBox(QStringLiteral("File operation"), fields);
  auto *operation = new QVBoxLayout(group);
  moveButton_ = Named(new QRadioButton(QStringLiteral("&Move files"), group), "moveButton");
  copyButton_ = Named(new QRadioButton(QStringLiteral("&Copy files"), group), "copyButton");
  moveButton_->setChecked(true);
  TabToCheckedButton({moveButton_, copyButton_});
  operation->addWidget(moveButton_);
  operation->addWidget(copyButton_);
  operation->addWidget(
      PlainLabel(QStringLiteral("Please choose carefully: Move operation deletes original files, "
                                "copy leaves them unchanged."),
                 group));
  skipImportedBox_ = Named(new QCheckBox(QStringLiteral("S&kip pictures already imported"), group),
                           "skipImportedBox");
  // The two choices as one block, close together: the wizard must still fit a 450-pixel-high
  // screen (1280x900 at 200 %).
  auto *choices = new QVBoxLayout();
  choices->setSpacing(0);
  operation->addLayout(choices);
  choices->addWidget(skipImportedBox_);
  rawVideoBox_ =
      Named(new QCheckBox(QStringLiteral("Also import &RAW, HEIC and video files"), group),
            "rawVideoBox");
  choices->addWidget(rawVideoBox_);
  return group;
}

QGroupBox *ImportWizard::MakeIntervalGroup(QWidget *fields) {
  // Alt+I goes to the spin box, the group's first control.
  auto *group = new QGroupBox(QStringLiteral("T&ime interval"), fields);
  auto *interval = new QVBoxLayout(group);
  intervalBox_ = Named(new QSpinBox(group), "intervalBox");
  intervalBox_->setRange(kMinInterval, kMaxInterval);
  intervalBox_->setValue(kDefaultInterval);
  intervalBox_->setSuffix(QStringLiteral(" min"));
  intervalBox_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  intervalBox_->setAccessibleName(QStringLiteral("Time interval in minutes"));
  // Beside the interval it measures, on one row: the wizard must still fit small screens.
  auto *intervalRow = new QHBoxLayout();
  intervalRow->addWidget(intervalBox_);
  takenTimeBox_ =
      Named(new QCheckBox(QStringLiteral("Group by the time &taken (camera data)"), group),
            "takenTimeBox");
  takenTimeBox_->setToolTip(QStringLiteral(
      "Orders and groups the pictures by the time their camera wrote into them instead of their "
      "file times, which copying from a phone or a laptop changes. Files without it keep their "
      "file times."));
  intervalRow->addWidget(takenTimeBox_, 1);
  interval->addLayout(intervalRow);
  interval->addWidget(PlainLabel(
      QStringLiteral(
          "Lumora can divide the photos you are importing by time intervals. If any two pictures "
          "have a larger time difference than you define then they will be copied into separate "
          "folders. If you set it to a time interval of zero then all pictures will be copied "
          "into the same folder. Lumora remembers the preferences you set for the file "
          "operation, time interval and destination folder."),
      group));
  return group;
}

QBoxLayout *ImportWizard::MakeButtons() {
  auto *buttons = new QHBoxLayout();
  buttons->setContentsMargins(10, 4, 10, 10);
  cancelButton_ = Named(new QPushButton(QStringLiteral("Ca&ncel"), options_), "cancelButton");
  startButton_ = Named(new QPushButton(QStringLiteral("&Start"), options_), "startButton");
  // Start is the one default button: Enter in any field presses it (keyPressEvent), and
  // "Cancel" never takes the default while a field has the focus.
  cancelButton_->setAutoDefault(false);
  startButton_->setAutoDefault(true);
  startButton_->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(cancelButton_);
  buttons->addWidget(startButton_);
  return buttons;
}

void ImportWizard::ChainTabOrder() {
  const QList<QWidget *> order{
      moveButton_,   copyButton_,   skipImportedBox_,        rawVideoBox_,
      intervalBox_,  takenTimeBox_, destinationField_->Edit, destinationField_->Browse,
      cancelButton_, startButton_};
  for (qsizetype i = 1; i < order.size(); ++i) {
    setTabOrder(order[i - 1], order[i]);
  }
}

void ImportWizard::ConnectControls() {
  connect(startButton_, &QPushButton::clicked, this, Guarded([this] { StartImport(); }));
  connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });
  // What the scan finds depends on this choice: the count and the list follow it at once.
  for (QCheckBox *choice : {rawVideoBox_, takenTimeBox_}) {
    connect(choice, &QCheckBox::toggled, this, [this, choice] {
      if (!Scanning()) {
        focusAfterScan_ = choice;
        StartScan();
      }
    });
  }
}

ImportWizard::~ImportWizard() {
  if (scan_ != nullptr) {
    scan_->wait();
    delete scan_;
  }
}

int ImportWizard::Open(const std::string &source, ImportExtras extras) {
  extras_ = extras;
  Prepare(source);
  return exec();
}

void ImportWizard::Prepare(const std::string &source) {
  if (Scanning()) {
    return; // one scan at a time: the wizard is modal, so this is a program error at most
  }
  source_ = source;
  statusLine_->clear();
  moveButton_->setChecked(true);
  destinationField_->setText(QString());
  intervalBox_->setValue(kDefaultInterval);
  RestorePreferences();
  StartScan();
}

void ImportWizard::StartScan() {
  found_ = {};
  // The cover hides the options (and keeps the keyboard off them) until the scan is complete.
  scanCover_->show();
  scanCover_->raise();
  options_->setEnabled(false);
  statusLine_->setText(QStringLiteral("Please wait, scanning images"));

  scan_ = QThread::create([this, source = source_, rawVideo = rawVideoBox_->isChecked(),
                           takenTime = takenTimeBox_->isChecked()] {
    ImportScan found;
    std::size_t count = 0;
    QString failure;
    ScanOptions scan;
    scan.OnFound = [this, &count] {
      ++count;
      QMetaObject::invokeMethod(
          this, [this, count] { statusLine_->setText(CountText("Please wait - ", count)); },
          Qt::QueuedConnection);
    };
    scan.IncludeRawVideo = rawVideo;
    scan.GroupByTaken = takenTime;
    try {
      found = ScanFolder(source, scan);
      SortImportList(found.Pictures);
    } catch (const std::exception &error) {
      failure = QString::fromUtf8(error.what());
    }
    QMetaObject::invokeMethod(
        this,
        [this, found = std::move(found), failure]() mutable {
          ScanEnded(std::move(found), failure);
        },
        Qt::QueuedConnection);
  });
  scan_->start();
}

void ImportWizard::ScanEnded(ImportScan found, const QString &failure) {
  scan_->wait();
  delete scan_;
  scan_ = nullptr;
  found_ = std::move(found);
  const std::vector<std::string> &others = found_.OtherFiles;
  const std::vector<UnreadableFolder> &unreadable = found_.UnreadableFolders;
  QString complete = CountText("Scan complete - ", found_.Pictures.size());
  // Said here already, so that nobody formats a card in the belief that all of it was taken.
  QStringList left;
  if (!others.empty()) {
    left << (others.size() == 1
                 ? QStringLiteral("1 other file stays on the source")
                 : QStringLiteral("%1 other files stay on the source").arg(others.size()));
  }
  if (!unreadable.empty()) {
    left << QStringLiteral("%1 folder(s) could not be read").arg(unreadable.size());
  }
  if (!left.isEmpty()) {
    complete += QStringLiteral(" (") + left.join(QStringLiteral("; ")) + QStringLiteral(")");
  }
  statusLine_->setText(complete);
  options_->setEnabled(true);
  scanCover_->hide();
  // After a scan for a changed choice the focus goes back to that choice.
  (focusAfterScan_ != nullptr ? static_cast<QWidget *>(focusAfterScan_) : startButton_)->setFocus();
  focusAfterScan_ = nullptr;
  if (!failure.isEmpty()) {
    ReportFailure(failure);
  }
}

void ImportWizard::StartImport() {
  if (Scanning()) {
    return;
  }
  const std::string fieldText = QFile::encodeName(destinationField_->text()).toStdString();
  const std::optional<std::string> destination = PrepareDestination(fieldText);
  if (!destination) {
    // The wizard stays open with the field in hand, so that the user can correct it.
    if (prompts_.showError) {
      prompts_.showError(this, DestinationProblem(fieldText));
    }
    destinationField_->Edit->setFocus(Qt::OtherFocusReason);
    destinationField_->Edit->selectAll();
    return;
  }
  // A destination that is really on the card, another run on the same card or into a folder
  // this one empties: this one does not start. Only checked here: the run takes its locks for as
  // long as it runs, so that the folders are free again when it ends, not only when its window is
  // closed.
  if (const std::optional<std::string> refusal = CheckImportStart(source_, *destination)) {
    if (prompts_.showError) {
      prompts_.showError(this, QString::fromStdString(*refusal));
    }
    return; // the wizard stays open: the user may wait for the other run, or cancel
  }
  StorePreferences();
  ImportOptions options;
  options.Operation = Operation();
  options.IntervalMinutes = intervalBox_->value();
  options.DestinationFolder = *destination;
  options.SourceFolder = source_;
  options.WriteChecksums = extras_.writeChecksums;
  options.SkipImported = skipImportedBox_->isChecked();
  options.WritePhotoLog = extras_.writePhotoLog;
  if (progress_ != nullptr) {
    // The job holds its own copy of the list: the wizard's stays as the scan left it.
    progress_->Run(ImportJob(options, found_));
  }
  accept();
}

ImportOperation ImportWizard::Operation() const {
  return copyButton_->isChecked() ? ImportOperation::Copy : ImportOperation::Move;
}

void ImportWizard::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // On the focused "Cancel" Enter does nothing either: a user aiming at Cancel must not start
    // a move. Space and Escape cancel.
    if (startButton_->isEnabled() && startButton_->isVisible() && !Scanning() &&
        focusWidget() != cancelButton_) {
      startButton_->click();
    }
    event->accept();
    return;
  }
  ToolDialog::keyPressEvent(event);
}

void ImportWizard::reject() {
  if (Scanning()) {
    return; // the user sees only the status line until the scan is complete
  }
  ToolDialog::reject();
}

void ImportWizard::RestorePreferences() {
  const ImportPreferences preferences = preferences_.LoadImportPreferences();
  (preferences.operation == ImportOperation::Copy ? copyButton_ : moveButton_)->setChecked(true);
  intervalBox_->setValue(preferences.interval);
  destinationField_->setText(preferences.destination);
  skipImportedBox_->setChecked(preferences.skipImported);
  // The scan that follows takes this choice; it is no change of the user's that asks for another.
  const QSignalBlocker quiet(rawVideoBox_);
  rawVideoBox_->setChecked(preferences.includeRawVideo);
  const QSignalBlocker quietToo(takenTimeBox_);
  takenTimeBox_->setChecked(preferences.groupByTaken);
}

void ImportWizard::StorePreferences() {
  // A store that cannot be written loses the preferences; the import starts all the same.
  preferences_.SaveImportPreferences({Operation(), intervalBox_->value(), destinationField_->text(),
                                      skipImportedBox_->isChecked(), rawVideoBox_->isChecked(),
                                      takenTimeBox_->isChecked()});
}

} // namespace lumora

// The main window: builds its columns, arranges them for the room it has, and starts the runs:
// the conversion, and the import of a folder or of the card that a drive check found.
#include "main/main_window.h"

#include "app/click_label.h"
#include "app/controls.h"
#include "app/guarded.h"
#include "app/keyboard.h"
#include "app/links.h"
#include "app/readable_text.h"
#include "app/resources.h"
#include "common/version.h"
#include "main/drive_check.h"
#include "main/options_panel.h"
#include "main/promotion_panel.h"
#include "progress/progress_window.h"
#include "wizard/import_wizard.h"

#include <QBoxLayout>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace lumora {

namespace {

constexpr int kBandHeight = 90;
constexpr int kLeftColumnWidth = 456;
// The right column's narrowest width: the columns stand side by side only where it has that much.
constexpr int kRightColumnMinWidth = 320;
// The band's own colours, whatever the desktop's palette: white on the banner's navy.
const QColor kBandColour(0x0d, 0x1b, 0x3e);
const QColor kBandTextColour(Qt::white);
// The wished-for colour of the new-media notice, made readable against its background
// (KeepTextReadable).
const QColor kNoticeColour(0xc0, 0x39, 0x2b);

const char *const kMediaInstructions =
    "Let Lumora Import your pictures from your cameras SD card!\n"
    "\n"
    "1. Open and maximize Lumora (If minimized to the taskbar it will not import the pictures)\n"
    "2. Insert the SD Card from your camera into your computer \n"
    "3. Lumora will immediately recognize the SD card and ask you if you wish to import the "
    "pictures\n"
    "4. Lumora will then give you the option of separating your photos for you using the "
    "time/date that the picture was taken (watch the video for a full explanation). \n"
    "\n"
    "** Note that Lumora will recognize a USB connection on some cameras.  However, you may need "
    "to insert the SD card directly into the computer";

const char *const kSeveralDevicesText =
    "New removable drive or camera detected!\n\nThere must be only one device attached, please "
    "remove them all and re-attach only one if you want to use Lumora import wizard.";

const char *const kStartWizardQuestion =
    "New removable drive or camera detected!\n\nYou can use Lumora import wizard to move and "
    "sort all images to any folder of your choice.\n\nDo you want to start Lumora import wizard?";

QFont Verdana(int pixelSize, bool bold) {
  QFont font(QStringLiteral("Verdana"));
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

ClickLabel *Link(const QString &text, QWidget *parent) {
  auto *label = new ClickLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->ShowAsLink();
  return label;
}

} // namespace

MainWindow::MainWindow(const WindowServices &services, QWidget *parent)
    : QWidget(parent), prompts_(services.prompts),
      driveCheck_(new DriveCheck(services.driveCheck, this)) {
  InitResources();
  setWindowTitle(QString::fromUtf8(kAppTitle));
  setWindowIcon(QIcon(QStringLiteral(":/lumora/icon.png")));
  resize(1024, 747);

  auto *page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  page->addWidget(MakeBand());
  page->addWidget(MakePanels(services.preferences), 1);
  KeepFocusInView(this);
  ConnectControls();
  ConnectDriveCheck();
  ResetOptions();
}

MainWindow::~MainWindow() = default;

void MainWindow::Attach(ProgressWindow *progress, ImportWizard *wizard) {
  progress_ = progress;
  wizard_ = wizard;
}

QWidget *MainWindow::MakeBand() {
  auto *band = new QWidget(this);
  band->setFixedHeight(kBandHeight);
  band->setAutoFillBackground(true);
  QPalette palette = band->palette();
  palette.setColor(QPalette::Window, kBandColour);
  palette.setColor(QPalette::WindowText, kBandTextColour);
  band->setPalette(palette);
  auto *grid = new QGridLayout(band);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);

  bannerPicture_ = Named(new ClickLabel(band), "bannerPicture");
  bannerPicture_->setPixmap(QPixmap(QStringLiteral(":/lumora/banner.png")));
  bannerPicture_->setAlignment(Qt::AlignCenter);
  bannerPicture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  bannerPicture_->setAccessibleName(QStringLiteral("About Lumora and how to support it"));
  grid->addWidget(bannerPicture_, 0, 0, 1, 3);

  supportText_ = Named(new ClickLabel(band), "supportText");
  supportText_->setTextFormat(Qt::PlainText);
  supportText_->setText(QStringLiteral(
      "Lumora is free for everyone. If it saves you time, please consider a small donation: "
      "it keeps Lumora free, up to date and growing. Click here to help."));
  supportText_->setFont(Verdana(13, true));
  supportText_->setWordWrap(true);
  supportText_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  supportText_->setFixedWidth(400);
  supportText_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
  supportText_->setContentsMargins(14, 0, 0, 0);
  supportText_->SetKeyboardReachable();
  grid->addWidget(supportText_, 0, 0, Qt::AlignLeft);

  smallPicture_ = Named(new ClickLabel(band), "smallPicture");
  smallPicture_->setPixmap(QPixmap(QStringLiteral(":/lumora/small.png")));
  smallPicture_->setFixedSize(144, 73);
  smallPicture_->setAttribute(Qt::WA_TranslucentBackground);
  smallPicture_->setAccessibleName(QStringLiteral("Support Lumora"));
  grid->addWidget(smallPicture_, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
  grid->setColumnStretch(1, 1);
  return band;
}

// Below the band, the two columns; on a screen too small for them they scroll.
QWidget *MainWindow::MakePanels(const PreferenceStore &preferences) {
  auto *scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("panelScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop of its own
  auto *body = new QWidget(scroll);
  body->setObjectName(QStringLiteral("panels"));
  scroll->setWidget(body);

  columns_ = new QBoxLayout(QBoxLayout::LeftToRight, body);
  columns_->setContentsMargins(8, 8, 8, 8);
  columns_->setSpacing(10);
  columns_->addWidget(MakeLeftColumn(body, preferences));
  rightPanel_ = MakeRightColumn();
  columns_->addWidget(rightPanel_, 1);
  scroll->viewport()->installEventFilter(this);
  return scroll;
}

// The option pages, and the action pages below them.
QWidget *MainWindow::MakeLeftColumn(QWidget *body, const PreferenceStore &preferences) {
  leftPanel_ = Named(new QWidget(body), "leftColumn");
  leftPanel_->setFixedWidth(kLeftColumnWidth);
  leftColumn_ = new QVBoxLayout(leftPanel_);
  leftColumn_->setContentsMargins(0, 0, 0, 0);
  leftColumn_->setSpacing(8);
  options_ = new OptionsPanel(preferences, leftPanel_);
  leftColumn_->addWidget(options_);

  actionPages_ = Named(new QTabWidget(leftPanel_), "actionPages");
  actionPages_->addTab(MakeConvertPage(), QStringLiteral("C&onvert"));
  actionPages_->addTab(MakeMediaPage(), QStringLiteral("&Camera and removable media"));
  actionPages_->tabBar()->setAccessibleName(QStringLiteral("Actions"));
  TabBarIsTheTabStop(actionPages_);
  leftColumn_->addWidget(actionPages_, 1);
  return leftPanel_;
}

QWidget *MainWindow::MakeConvertPage() {
  auto *tab = new QWidget();
  auto *column = new QVBoxLayout(tab);
  column->setContentsMargins(8, 10, 8, 6);
  column->setSpacing(4);
  startButton_ =
      Named(new QPushButton(QStringLiteral("&Select source folder and start converting"), tab),
            "startButton");
  startButton_->setMinimumHeight(57);
  startButton_->setMinimumWidth(408);
  startButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  startButton_->setAutoDefault(true); // Enter on the focused button presses it, as Space does
  QFont font = startButton_->font();
  font.setBold(true);
  font.setPixelSize(15);
  startButton_->setFont(font);
  column->addWidget(startButton_, 0, Qt::AlignHCenter);
  auto *note = PlainLabel(
      QStringLiteral(
          "No original files will be overwritten. All processed pictures will be saved inside "
          "the original folder in a new folder by the same name with the word \"Revised\" in the "
          "filename. For example, if the original folder is called Smith Pictures then the "
          "processed pictures will be saved inside the \"Smith Pictures Folder\" in a new folder "
          "called \"Smith Pictures - Revised\""),
      tab);
  note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  column->addWidget(note);
  column->addStretch(1);
  return tab;
}

QWidget *MainWindow::MakeMediaPage() {
  // The instructions scroll on a short screen instead of squeezing the option pages above; the
  // scroll area itself is no Tab stop.
  auto *scroll = new QScrollArea();
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFocusPolicy(Qt::NoFocus);
  auto *tab = new QWidget();
  scroll->setWidget(tab);
  auto *grid = new QGridLayout(tab);
  grid->setContentsMargins(10, 10, 10, 10);
  mediaInstructions_ =
      Named(PlainLabel(QString::fromUtf8(kMediaInstructions), tab), "mediaInstructions");
  mediaInstructions_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  importButton_ = Named(new QPushButton(QStringLiteral("&Import folder"), tab), "importButton");
  importButton_->setAutoDefault(true);
  recheckButton_ = Named(new QPushButton(QStringLiteral("Re-chec&k drives"), tab), "recheckButton");
  recheckButton_->hide();
  newMediaNotice_ =
      Named(PlainLabel(QStringLiteral("New media detected - Please Wait!"), tab, false),
            "newMediaNotice");
  newMediaNotice_->setAlignment(Qt::AlignCenter);
  QFont font = newMediaNotice_->font();
  font.setBold(true);
  font.setPixelSize(16);
  newMediaNotice_->setFont(font);
  KeepTextReadable(newMediaNotice_, [](const QPalette &) { return kNoticeColour; });
  newMediaNotice_->hide();
  auto *buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(recheckButton_);
  buttons->addWidget(importButton_);
  grid->addLayout(buttons, 0, 0);
  grid->addWidget(mediaInstructions_, 1, 0);
  grid->addWidget(newMediaNotice_, 0, 0, 2, 1, Qt::AlignTop | Qt::AlignHCenter);
  grid->setRowStretch(1, 1);
  return scroll;
}

// The promotion, and the information with the links to the instructions below it.
QWidget *MainWindow::MakeRightColumn() {
  auto *right = Named(new QWidget(this), "rightColumn");
  right->setMinimumWidth(kRightColumnMinWidth);
  rightColumn_ = new QVBoxLayout(right);
  rightColumn_->setContentsMargins(0, 0, 0, 0);
  rightColumn_->setSpacing(8);
  promotion_ = MakePromotion(right);
  rightColumn_->addWidget(promotion_, 1);
  rightColumn_->addWidget(MakeInformation(right), 0, Qt::AlignBottom);
  return right;
}

QWidget *MainWindow::MakeInformation(QWidget *parent) {
  auto *information = new QGroupBox(QStringLiteral("Information"), parent);
  auto *info = new QGridLayout(information);
  info->addWidget(
      PlainLabel(
          QStringLiteral(
              "All hidden data such as date/time will be stripped to reduce file size. If you "
              "only wish to remove the hidden meta data then merely un-check the boxes adjacent "
              "to \"Reduce Image Size\" and \"Re-name All Pictures\" and then press the \"Select "
              "Source Folder and Start Converting\" button."),
          information),
      0, 0, 1, 2);
  firstHelpLink_ =
      Named(Link(QStringLiteral("Video Instructions for Lumora - First Part"), information),
            "firstHelpLink");
  secondHelpLink_ =
      Named(Link(QStringLiteral("Video Instructions for Lumora - Second Part"), information),
            "secondHelpLink");
  secondHelpLink_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  info->addWidget(firstHelpLink_, 1, 0, Qt::AlignLeft);
  info->addWidget(secondHelpLink_, 1, 1, Qt::AlignRight);
  return information;
}

void MainWindow::ConnectControls() {
  connect(firstHelpLink_, &ClickLabel::clicked, this, [] { OpenPage(FirstVideoPageUrl()); });
  connect(secondHelpLink_, &ClickLabel::clicked, this, [] { OpenPage(SecondVideoPageUrl()); });
  for (ClickLabel *support : {bannerPicture_, smallPicture_, supportText_}) {
    connect(support, &ClickLabel::clicked, this, [] { OpenPage(DonationPageUrl()); });
  }
  connect(startButton_, &QPushButton::clicked, this, Guarded([this] { ChooseFolderAndConvert(); }));
  connect(importButton_, &QPushButton::clicked, this, Guarded([this] { ChooseFolderAndImport(); }));
}

// While a drive check runs, the media page is in front with the notice of the new card in place of
// its instructions and buttons; at its end the page is usable again before the check's question.
void MainWindow::ConnectDriveCheck() {
  connect(recheckButton_, &QPushButton::clicked, this, [this] { driveCheck_->Arm(); });
  connect(driveCheck_, &DriveCheck::Started, this, [this] {
    actionPages_->setCurrentIndex(1);
    mediaInstructions_->hide();
    importButton_->hide();
  });
  // The notice blinks while the drive gets ready.
  connect(driveCheck_, &DriveCheck::StillWaiting, this,
          [this] { newMediaNotice_->setVisible(newMediaNotice_->isHidden()); });
  connect(driveCheck_, &DriveCheck::Ended, this, [this] {
    newMediaNotice_->hide();
    importButton_->show();
    mediaInstructions_->show();
  });
  connect(driveCheck_, &DriveCheck::SeveralDevices, this, [this] {
    if (prompts_.inform) {
      prompts_.inform(this, QString::fromUtf8(kSeveralDevicesText));
    }
  });
  connect(driveCheck_, &DriveCheck::CardReady, this,
          [this](const std::string &root) { CallGuarded([&] { AskToImportCard(root); }); });
}

bool MainWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result) {
  return driveCheck_->AnswerAutoPlayQuery(eventType, message, result) ||
         QWidget::nativeEvent(eventType, message, result);
}

void MainWindow::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // A window restored from the taskbar is shown by the window system again; only a real showing
  // resets the options.
  if (!event->spontaneous()) {
    ResetOptions();
  }
}

void MainWindow::ResetOptions() {
  actionPages_->setCurrentIndex(0);
  options_->Reset();
  update();
}

ConversionOptions MainWindow::ReadConversionOptions() const {
  return options_->Read();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Resize && watched->parent() != nullptr &&
      watched->parent()->objectName() == QLatin1String("panelScroll")) {
    ArrangePanels(static_cast<QResizeEvent *>(event)->size());
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::ArrangePanels(QSize room) {
  // The option pages as tall as the tallest page's wrapped texts need at the column's width, as
  // the style frames the pages (its tab bar and margins), so that no check box is squeezed and
  // the height stays the same when the other page is in front.
  options_->setFixedHeight(options_->heightForWidth(kLeftColumnWidth));
  // Side by side where both columns fit; the right column under the left one where they do not
  // (the panels then scroll).
  const QMargins margins = columns_->contentsMargins();
  const bool sideBySide = room.width() >= margins.left() + kLeftColumnWidth + columns_->spacing() +
                                              kRightColumnMinWidth + margins.right();
  // Side by side on a screen too short for the option pages and the action pages one under the
  // other: the action pages go to the top of the right column, so that nothing needs scrolling.
  const int leftHeight = margins.top() + options_->height() + leftColumn_->spacing() +
                         actionPages_->minimumSizeHint().height() + margins.bottom();
  const bool actionsRight = sideBySide && room.height() < leftHeight;
  columns_->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  // One under the other, the left column takes the whole width too.
  leftPanel_->setMinimumWidth(kLeftColumnWidth);
  leftPanel_->setMaximumWidth(sideBySide ? kLeftColumnWidth : QWIDGETSIZE_MAX);
  // Beside the left column the promotion takes the room that is left; under it, all it needs.
  promotion_->setSizePolicy(QSizePolicy::Preferred,
                            sideBySide ? QSizePolicy::Ignored : QSizePolicy::Preferred);
  promotion_->updateGeometry();
  QBoxLayout *actionsHome = actionsRight ? rightColumn_ : leftColumn_;
  if (actionsHome->indexOf(actionPages_) < 0) {
    (actionsRight ? leftColumn_ : rightColumn_)->removeWidget(actionPages_);
    actionPages_->setParent(actionsRight ? rightPanel_ : leftPanel_);
    if (actionsRight) {
      rightColumn_->insertWidget(0, actionPages_, 0);
      leftColumn_->addStretch(1);
    } else {
      delete leftColumn_->takeAt(leftColumn_->count() - 1); // the stretch
      leftColumn_->addWidget(actionPages_, 1);
    }
    actionPages_->show();
    // Moved to another parent, the pages would come last for Tab: they stay between the options
    // and the links.
    QList<QWidget *> order = options_->LastTabStops();
    order << actionPages_->tabBar() << startButton_ << recheckButton_ << importButton_
          << firstHelpLink_;
    for (qsizetype i = 1; i < order.size(); ++i) {
      setTabOrder(order[i - 1], order[i]);
    }
  }
}

void MainWindow::ChooseFolderAndConvert() {
  const QString folder = prompts_.chooseFolder ? prompts_.chooseFolder(this) : QString();
  if (folder.isEmpty()) {
    return; // cancelled: no run, and the options stay as the user set them
  }
  StartConversion(folder);
}

void MainWindow::StartConversion(const QString &folder) {
  ConversionOptions options = options_->Read();
  options.SourceFolder = QFile::encodeName(folder).toStdString();
  if (progress_ != nullptr) {
    progress_->Run(ConversionJob(options));
  }
  ResetOptions();
  ComeBackToFront();
}

void MainWindow::ChooseFolderAndImport() {
  const QString folder = prompts_.chooseFolder ? prompts_.chooseFolder(this) : QString();
  if (folder.isEmpty()) {
    return;
  }
  OpenImportWizard(QFile::encodeName(folder).toStdString());
}

void MainWindow::AskToImportCard(const std::string &root) {
  if (prompts_.askYesNo && prompts_.askYesNo(this, QString::fromUtf8(kStartWizardQuestion))) {
    OpenImportWizard(root);
  }
}

void MainWindow::OpenImportWizard(const std::string &source) {
  if (wizard_ != nullptr) {
    // The import writes the checksum list and the photo log as the options say.
    const ConversionOptions options = options_->Read();
    wizard_->Open(source, {options.WriteChecksums, options.WritePhotoLog});
  }
  ResetOptions();
  ComeBackToFront();
}

void MainWindow::ComeBackToFront() {
  if (!isVisible()) {
    return;
  }
  raise();
  activateWindow();
  // The control ResetOptions gave the focus to, again (activation may have moved it), with the
  // focus frame that Tab would show, so that the keyboard user sees where the keys go.
  setAttribute(Qt::WA_KeyboardFocusChange);
  QWidget *first = options_->FirstOption();
  first->setFocus(Qt::ActiveWindowFocusReason);
  first->update();
}

} // namespace lumora

// The main window: builds its controls, keeps the option rules, starts the runs and performs the
// drive check after a media notification.
#include "main/main_window.h"

#include "app/click_label.h"
#include "app/guarded.h"
#include "app/keyboard.h"
#include "app/links.h"
#include "app/readable_text.h"
#include "app/resources.h"
#include "codecs/more_formats.h"
#include "common/name_rules.h"
#include "common/option_ranges.h"
#include "common/version.h"
#include "main/autoplay_query.h"
#include "main/media_watcher.h"
#include "main/remembered_options.h"
#include "media/drive_check.h"
#include "progress/progress_window.h"
#include "wizard/import_wizard.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace lumora {

namespace {

constexpr int kBandHeight = 90;
constexpr int kLeftColumnWidth = 456;
// The band's own colours, whatever the desktop's palette: white on the banner's navy.
const QColor kBandColour(0x0d, 0x1b, 0x3e);
const QColor kBandTextColour(Qt::white);
// Wished-for colours of texts, each made readable against its background (KeepTextReadable).
const QColor kNoticeColour(0xc0, 0x39, 0x2b);
const QColor kPromotionTitleColour(0x13, 0x31, 0x5c);
const QColor kPromotionMottoColour(0x1f, 0x8a, 0x9e);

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

QLabel *PlainLabel(const QString &text, QWidget *parent, bool wrap = true) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  return label;
}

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

// The promotion's card: the palette's base colour with a thin rounded border, as a text field
// has, so that it follows the desktop's light, dark or high-contrast theme, with its texts one
// under the other in the middle. Where its size policy ignores its height (the columns side by
// side) it takes the room that is left and asks for none; a text that does not fit whole then
// gives way, the least needed first, instead of being cut. Otherwise it is as high as all its
// texts need.
class PromotionPanel : public QWidget {
public:
  explicit PromotionPanel(QWidget *parent) : QWidget(parent), content_(new QWidget(this)) {
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(kSpacing);
    column_->addStretch(1);
    column_->addStretch(1);
  }
  // Adds `text` under the others; where not all fit, those of the lowest `rank` give way first.
  void AddText(QLabel *text, int rank) {
    text->setParent(content_);
    column_->insertWidget(column_->count() - 1, text);
    texts_.push_back({text, rank});
  }

  bool hasHeightForWidth() const override {
    return sizePolicy().verticalPolicy() != QSizePolicy::Ignored;
  }
  int heightForWidth(int width) const override {
    return TextsHeight(width - 2 * kPadding, [](const Text &) { return true; }) + 2 * kPadding;
  }
  QSize sizeHint() const override {
    const int width = content_->sizeHint().width() + 2 * kPadding;
    return QSize(width, heightForWidth(width));
  }
  QSize minimumSizeHint() const override { return QSize(2 * kPadding, 2 * kPadding); }

protected:
  void resizeEvent(QResizeEvent *) override {
    const QRect inside = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // The texts of the highest ranks that fit whole.
    int lowestShown = std::numeric_limits<int>::min();
    for (const Text &text : texts_) {
      if (TextsHeight(inside.width(), [&](const Text &t) { return t.rank >= text.rank; }) >
          inside.height()) {
        lowestShown = std::max(lowestShown, text.rank + 1);
      }
    }
    for (const Text &text : texts_) {
      text.label->setVisible(text.rank >= lowestShown);
    }
    content_->setGeometry(inside);
  }
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }

private:
  struct Text {
    QLabel *label;
    int rank;
  };
  // The height the texts that `shown` picks need at `width`, shown or not.
  template <typename Pick> int TextsHeight(int width, Pick shown) const {
    int height = 0;
    int count = 0;
    for (const Text &text : texts_) {
      if (shown(text)) {
        height += text.label->heightForWidth(width);
        ++count;
      }
    }
    return height + std::max(0, count - 1) * kSpacing;
  }

  static constexpr int kPadding = 18;
  static constexpr int kSpacing = 10;
  QWidget *content_;
  QVBoxLayout *column_;
  std::vector<Text> texts_;
};

// One text of the promotion: in the palette's text colour, or in `colour` made readable against
// the card's base colour.
QLabel *PromotionText(const QString &html, QWidget *parent,
                      std::optional<QColor> colour = std::nullopt) {
  auto *label = new QLabel(html, parent);
  label->setTextFormat(Qt::RichText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  label->setForegroundRole(QPalette::Text);
  if (colour) {
    KeepTextReadable(
        label, [colour = *colour](const QPalette &) { return colour; }, QPalette::Base);
  }
  return label;
}

// The left column's width where the screen has room for the right column beside it.
constexpr int kRightColumnMinWidth = 320;

// A tab widget stands in the focus chain apart from its tab bar, which it passes the focus to: its
// tab bar alone is the Tab stop, so that a setTabOrder of the tab bar (the action pages move
// between the columns) leaves no second way to it that would lead Tab back.
void TabBarIsTheTabStop(QTabWidget *pages) {
  pages->setFocusProxy(nullptr);
  pages->setFocusPolicy(Qt::NoFocus);
}

template <typename Widget> Widget *Named(Widget *widget, const char *name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : QWidget(parent) {
  InitResources();
  setWindowTitle(QString::fromUtf8(kAppTitle));
  setWindowIcon(QIcon(QStringLiteral(":/lumora/icon.png")));
  resize(1024, 747);

  auto *page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  page->addWidget(MakeBand());

  // Below the band, the two columns; on a screen too small for them they scroll.
  auto *scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("panelScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop of its own
  auto *body = new QWidget(scroll);
  body->setObjectName(QStringLiteral("panels"));
  scroll->setWidget(body);
  page->addWidget(scroll, 1);

  columns_ = new QBoxLayout(QBoxLayout::LeftToRight, body);
  columns_->setContentsMargins(8, 8, 8, 8);
  columns_->setSpacing(10);
  auto *left = new QWidget(body);
  leftPanel_ = left;
  left->setObjectName(QStringLiteral("leftColumn"));
  left->setFixedWidth(kLeftColumnWidth);
  auto *leftColumn = new QVBoxLayout(left);
  leftColumn_ = leftColumn;
  leftColumn->setContentsMargins(0, 0, 0, 0);
  leftColumn->setSpacing(8);

  optionPages_ = Named(new QTabWidget(left), "optionPages");
  optionPages_->addTab(MakeBasicOptions(), QStringLiteral("&Basic options"));
  optionPages_->addTab(MakeAdvancedOptions(), QStringLiteral("&Advanced"));
  // The options keep their full height; the action pages take what is left.
  optionPages_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  optionPages_->tabBar()->setAccessibleName(QStringLiteral("Options"));
  TabBarIsTheTabStop(optionPages_);
  leftColumn->addWidget(optionPages_);

  actionPages_ = Named(new QTabWidget(left), "actionPages");
  actionPages_->addTab(MakeConvertPage(), QStringLiteral("C&onvert"));
  actionPages_->addTab(MakeMediaPage(), QStringLiteral("&Camera and removable media"));
  actionPages_->tabBar()->setAccessibleName(QStringLiteral("Actions"));
  TabBarIsTheTabStop(actionPages_);
  leftColumn->addWidget(actionPages_, 1);

  columns_->addWidget(left);
  rightPanel_ = MakeRightColumn();
  columns_->addWidget(rightPanel_, 1);
  scroll->viewport()->installEventFilter(this);
  KeepFocusInView(this);

  armTimer_ = new QTimer(this);
  armTimer_->setObjectName(QStringLiteral("driveCheckArmTimer"));
  armTimer_->setInterval(100);
  armTimer_->setSingleShot(true);
  attemptTimer_ = new QTimer(this);
  attemptTimer_->setSingleShot(true);

  driveLister = std::make_unique<SystemDriveLister>();

  connect(size640Box_, &QCheckBox::clicked, this, [this] { SizeBoxClicked(size640Box_); });
  connect(size800Box_, &QCheckBox::clicked, this, [this] { SizeBoxClicked(size800Box_); });
  connect(size1024Box_, &QCheckBox::clicked, this, [this] { SizeBoxClicked(size1024Box_); });
  connect(pdfBox_, &QCheckBox::toggled, this, [this] { UpdateDependentControls(); });
  connect(renameBox_, &QCheckBox::toggled, this, [this] { UpdateDependentControls(); });
  connect(checksumBox_, &QCheckBox::clicked, this,
          [](bool on) { SaveRememberedOption(kChecksumsOptionKey, on); });
  connect(photoLogBox_, &QCheckBox::clicked, this,
          [](bool on) { SaveRememberedOption(kPhotoLogOptionKey, on); });
  connect(uprightBox_, &QCheckBox::clicked, this,
          [](bool on) { SaveRememberedOption(kUprightOptionKey, on); });
  connect(moreFormatsBox_, &QCheckBox::clicked, this,
          [](bool on) { SaveRememberedOption(kMoreFormatsOptionKey, on); });
  baseNameField_->installEventFilter(this);
  connect(firstHelpLink_, &ClickLabel::clicked, this, [] { OpenPage(FirstVideoPageUrl()); });
  connect(secondHelpLink_, &ClickLabel::clicked, this, [] { OpenPage(SecondVideoPageUrl()); });
  for (ClickLabel *support : {bannerPicture_, smallPicture_, supportText_}) {
    connect(support, &ClickLabel::clicked, this, [] { OpenPage(DonationPageUrl()); });
  }
  connect(startButton_, &QPushButton::clicked, this, Guarded([this] { ChooseFolderAndConvert(); }));
  connect(importButton_, &QPushButton::clicked, this, Guarded([this] { ChooseFolderAndImport(); }));
  connect(recheckButton_, &QPushButton::clicked, this, [this] { ArmDriveCheck(); });
  connect(armTimer_, &QTimer::timeout, this, Guarded([this] { BeginDriveCheck(); }));
  connect(attemptTimer_, &QTimer::timeout, this, Guarded([this] { DriveCheckAttempt(); }));

  AutoPlayMessageId = RegisterAutoPlayMessage();
  if (AutoPlayMessageId == 0) {
    // No AutoPlay query (Linux): a new mount in the mount table is the notification.
    watcher_ = new MediaWatcher(this);
    connect(watcher_, &MediaWatcher::MediaMounted, this, Guarded([this] { MediaMounted(); }));
  }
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

QWidget *MainWindow::MakeBasicOptions() {
  auto *tab = new QWidget();
  auto *column = new QVBoxLayout(tab);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(4);

  auto *sizeGroup = new QGroupBox(QStringLiteral("Reduce image size to"), tab);
  auto *sizes = new QGridLayout(sizeGroup);
  size640Box_ = Named(new QCheckBox(QStringLiteral("&640 x 480"), sizeGroup), "size640Box");
  size800Box_ = Named(new QCheckBox(QStringLiteral("&800 x 600"), sizeGroup), "size800Box");
  size1024Box_ = Named(new QCheckBox(QStringLiteral("&1024 x 768"), sizeGroup), "size1024Box");
  sizes->addWidget(size640Box_, 0, 0);
  sizes->addWidget(size800Box_, 1, 0);
  sizes->addWidget(size1024Box_, 2, 0);
  sizes->addWidget(
      PlainLabel(
          QStringLiteral("If you do not wish to reduce the file size please uncheck the box."),
          sizeGroup),
      0, 1, 3, 1);
  sizes->setColumnStretch(1, 1);
  sizes->setHorizontalSpacing(18);
  column->addWidget(sizeGroup);

  auto *zipGroup = new QGroupBox(QStringLiteral("Compression"), tab);
  auto *zip = new QHBoxLayout(zipGroup);
  zipBox_ = Named(new QCheckBox(QStringLiteral("Create &ZIP"), zipGroup), "zipBox");
  zip->addWidget(zipBox_);
  zip->addSpacing(12);
  zip->addWidget(PlainLabel(QStringLiteral("Check this box to create and additional Zip file "
                                           "containing the pictures."),
                            zipGroup),
                 1);
  column->addWidget(zipGroup);

  auto *pdfGroup = new QGroupBox(QStringLiteral("PDF"), tab);
  auto *pdf = new QGridLayout(pdfGroup);
  pdfBox_ = Named(new QCheckBox(QStringLiteral("Create &PDF"), pdfGroup), "pdfBox");
  pdfLayoutList_ = Named(new QComboBox(pdfGroup), "pdfLayoutList");
  pdfLayoutList_->addItems({QStringLiteral("One picture on each page"),
                            QStringLiteral("Two pictures on each page"),
                            QStringLiteral("Three pictures on each page")});
  pdfLayoutList_->setAccessibleName(QStringLiteral("Pictures on each PDF page"));
  pdfNamesBox_ = Named(
      new QCheckBox(QStringLiteral("Add File &Names to Pictures in PDF"), pdfGroup), "pdfNamesBox");
  pdf->addWidget(pdfBox_, 0, 0);
  pdf->addWidget(pdfLayoutList_, 0, 1);
  pdf->addWidget(pdfNamesBox_, 1, 0, 1, 2);
  pdf->setColumnStretch(1, 1);
  pdf->setHorizontalSpacing(18);
  column->addWidget(pdfGroup);

  auto *renameGroup = new QGroupBox(QStringLiteral("Rename"), tab);
  auto *rename = new QVBoxLayout(renameGroup);
  renameBox_ =
      Named(new QCheckBox(QStringLiteral("&Rename all pictures"), renameGroup), "renameBox");
  baseNameField_ = Named(new QLineEdit(renameGroup), "baseNameField");
  auto *baseNameLabel =
      PlainLabel(QStringLiteral("&Enter a file name such as 'Smith, John':"), renameGroup);
  baseNameLabel->setBuddy(baseNameField_);
  rename->addWidget(renameBox_);
  rename->addWidget(baseNameLabel);
  rename->addWidget(baseNameField_);
  column->addWidget(renameGroup);
  column->addStretch(1);
  return tab;
}

QWidget *MainWindow::MakeAdvancedOptions() {
  auto *tab = new QWidget();
  auto *column = new QVBoxLayout(tab);

  auto *qualityGroup = new QGroupBox(QStringLiteral("Compression/quality"), tab);
  auto *quality = new QHBoxLayout(qualityGroup);
  qualitySlider_ = Named(new QSlider(Qt::Vertical, qualityGroup), "qualitySlider");
  qualitySlider_->setRange(kJpegQualityRange.min, kJpegQualityRange.max);
  // The minimum sits at the top end, the maximum at the bottom end.
  qualitySlider_->setInvertedAppearance(true);
  qualitySlider_->setInvertedControls(true);
  qualitySlider_->setTickPosition(QSlider::TicksRight);
  qualitySlider_->setTickInterval(5);
  qualitySlider_->setPageStep(5);
  qualitySlider_->setMinimumHeight(150);
  qualitySlider_->setAccessibleName(QStringLiteral("JPEG quality"));
  auto *lowestEnd =
      PlainLabel(QStringLiteral("&Lowest quality / small files"), qualityGroup, false);
  lowestEnd->setBuddy(qualitySlider_);
  auto *ends = new QVBoxLayout();
  ends->addWidget(lowestEnd);
  ends->addStretch(1);
  ends->addWidget(PlainLabel(QStringLiteral("Best quality / big files"), qualityGroup, false));
  quality->addWidget(qualitySlider_);
  quality->addSpacing(8);
  quality->addLayout(ends, 1);
  column->addWidget(qualityGroup);

  auto *colourGroup = new QGroupBox(QStringLiteral("Number of colors"), tab);
  auto *colors = new QGridLayout(colourGroup);
  millionsButton_ =
      Named(new QRadioButton(QStringLiteral("&Millions"), colourGroup), "millionsButton");
  thousandsButton_ =
      Named(new QRadioButton(QStringLiteral("&Thousands"), colourGroup), "thousandsButton");
  hundredsButton_ =
      Named(new QRadioButton(QStringLiteral("&Hundreds"), colourGroup), "hundredsButton");
  TabToCheckedButton({millionsButton_, thousandsButton_, hundredsButton_});
  colors->addWidget(millionsButton_, 0, 0);
  colors->addWidget(thousandsButton_, 1, 0);
  colors->addWidget(hundredsButton_, 2, 0);
  colors->addWidget(PlainLabel(QStringLiteral("You can reduce number of colors and create a "
                                              "smaller file. Not all files can have color "
                                              "reduction. If not sure, leave Millions of colors."),
                               colourGroup),
                    0, 1, 3, 1);
  colors->setColumnStretch(1, 1);
  colors->setHorizontalSpacing(18);
  column->addWidget(colourGroup);

  uprightBox_ =
      Named(new QCheckBox(QStringLiteral("Turn pictures &upright (camera orientation)"), tab),
            "uprightBox");
  uprightBox_->setToolTip(
      QStringLiteral("Turns each JPEG picture as the orientation tag its camera wrote asks, so "
                     "that a picture taken with the camera on its side comes out upright."));
  column->addWidget(uprightBox_);
  checksumBox_ = Named(new QCheckBox(QStringLiteral("&Write a checksum list (Lumora.sha256)"), tab),
                       "checksumBox");
  checksumBox_->setToolTip(QStringLiteral(
      "Lists the SHA-256 of every file a run writes and reads, so that anyone can verify them "
      "later with \"sha256sum -c Lumora.sha256\"."));
  column->addWidget(checksumBox_);
  photoLogBox_ =
      Named(new QCheckBox(QStringLiteral("Write a photo lo&g (Lumora.csv)"), tab), "photoLogBox");
  photoLogBox_->setToolTip(QStringLiteral(
      "Writes a table that a spreadsheet opens: for each picture its original (name, size, "
      "SHA-256, when and with which camera it was taken) and what became of it. The picture "
      "book ends with the same log."));
  column->addWidget(photoLogBox_);
  moreFormatsBox_ =
      Named(new QCheckBox(kMoreFormatsBuilt
                              ? QStringLiteral("Also con&vert HEIC, AVIF, WebP and TIFF pictures")
                              : QStringLiteral("Also con&vert HEIC, AVIF, WebP and TIFF pictures "
                                               "(not available in this build)"),
                          tab),
            "moreFormatsBox");
  moreFormatsBox_->setToolTip(QStringLiteral(
      "Converts the phone (HEIC, AVIF), web (WebP) and scanner (TIFF) pictures of the folder "
      "too; of a multi-page TIFF or an animated WebP, the first page or frame."));
  moreFormatsBox_->setEnabled(kMoreFormatsBuilt);
  column->addWidget(moreFormatsBox_);
  column->addStretch(1);
  return tab;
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

QWidget *MainWindow::MakeRightColumn() {
  auto *right = new QWidget(this);
  right->setObjectName(QStringLiteral("rightColumn"));
  right->setMinimumWidth(kRightColumnMinWidth);
  auto *column = new QVBoxLayout(right);
  rightColumn_ = column;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto *panel = Named(new PromotionPanel(right), "promotion");
  promotion_ = panel;
  panel->AddText(
      PromotionText(QStringLiteral("<span style='font-size:22px; font-weight:bold'>Share your "
                                   "pictures the light way</span>"),
                    panel, kPromotionTitleColour),
      4);
  panel->AddText(PromotionText(QStringLiteral("<p style='font-size:14px; line-height:150%'>Lumora "
                                              "shrinks a whole folder of photographs in one go, "
                                              "ready for e-mail, the web or a report.<br>It strips "
                                              "the hidden camera data, can rename every picture, "
                                              "and bundles the results into a PDF picture book or "
                                              "a single ZIP file.</p>"),
                               panel),
                 2);
  panel->AddText(PromotionText(QStringLiteral("<p style='font-size:14px; line-height:150%'>"
                                              "Straight from your camera card, Lumora brings your "
                                              "pictures home sorted into folders by the time they "
                                              "were taken.</p>"),
                               panel),
                 1);
  panel->AddText(
      PromotionText(QStringLiteral("<span style='font-size:15px; font-weight:bold'>Fast &bull; "
                                   "Safe for your originals &bull; Free</span>"),
                    panel, kPromotionMottoColour),
      3);
  column->addWidget(panel, 1);

  auto *information = new QGroupBox(QStringLiteral("Information"), right);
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
  column->addWidget(information, 0, Qt::AlignBottom);
  return right;
}

bool MainWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result) {
  if (IsAutoPlayQuery(eventType, message, AutoPlayMessageId)) {
    // The shell asks only the foreground window, so no test of the window's state is needed.
    *result = 1; // cancels AutoPlay
    ArmDriveCheck();
    return true;
  }
  return QWidget::nativeEvent(eventType, message, result);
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
  const ConversionOptions defaults;
  optionPages_->setCurrentIndex(0);
  actionPages_->setCurrentIndex(0);
  qualitySlider_->setValue(defaults.JpegQuality);
  millionsButton_->setChecked(true);
  pdfBox_->setChecked(false);
  pdfLayoutList_->setCurrentIndex(defaults.PicturesPerPage - 1);
  pdfNamesBox_->setChecked(false);
  zipBox_->setChecked(false);
  size640Box_->setChecked(true);
  size800Box_->setChecked(false);
  size1024Box_->setChecked(false);
  renameBox_->setChecked(false);
  baseNameField_->setText(QString::fromStdString(defaults.BaseName));
  checksumBox_->setChecked(LoadRememberedOption(kChecksumsOptionKey));
  photoLogBox_->setChecked(LoadRememberedOption(kPhotoLogOptionKey));
  uprightBox_->setChecked(LoadRememberedOption(kUprightOptionKey));
  moreFormatsBox_->setChecked(kMoreFormatsBuilt && LoadRememberedOption(kMoreFormatsOptionKey));
  UpdateDependentControls();
  size640Box_->setFocus();
  update();
}

void MainWindow::UpdateDependentControls() {
  baseNameField_->setEnabled(renameBox_->isChecked());
  pdfLayoutList_->setEnabled(pdfBox_->isChecked());
  pdfNamesBox_->setEnabled(pdfBox_->isChecked());
}

void MainWindow::SizeBoxClicked(QCheckBox *clicked) {
  if (clicked->isChecked()) {
    for (QCheckBox *box : {size640Box_, size800Box_, size1024Box_}) {
      if (box != clicked) {
        box->setChecked(false);
      }
    }
  }
  UpdateDependentControls();
}

bool MainWindow::FilterBaseNameKey(QKeyEvent *event) {
  const QString text = event->text();
  // A character a file name cannot hold becomes "_" as it is typed into the base name.
  if (text.size() != 1 || !IsUnsafeNameCharacter(text.at(0).unicode())) {
    return false;
  }
  QKeyEvent underscore(QEvent::KeyPress, Qt::Key_Underscore, Qt::NoModifier, QStringLiteral("_"),
                       event->isAutoRepeat(), 1);
  QCoreApplication::sendEvent(baseNameField_, &underscore);
  return true;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
  if (watched == baseNameField_) {
    if (event->type() == QEvent::KeyPress && FilterBaseNameKey(static_cast<QKeyEvent *>(event))) {
      return true;
    }
    if (event->type() == QEvent::FocusIn) {
      // Deferred, so that the click that brought the focus does not place the cursor afterwards.
      QTimer::singleShot(0, baseNameField_, [edit = baseNameField_] { edit->selectAll(); });
    }
  } else if (event->type() == QEvent::Resize && watched->parent() != nullptr &&
             watched->parent()->objectName() == QLatin1String("panelScroll")) {
    ArrangePanels(static_cast<QResizeEvent *>(event)->size());
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::ArrangePanels(QSize room) {
  // The option pages as tall as the tallest page's wrapped texts need at the column's width, as
  // the style frames the pages (its tab bar and margins), so that no check box is squeezed and
  // the height stays the same when the other page is in front.
  optionPages_->setFixedHeight(optionPages_->heightForWidth(kLeftColumnWidth));
  // Side by side where both columns fit; the right column under the left one where they do not
  // (the panels then scroll).
  const QMargins margins = columns_->contentsMargins();
  const bool sideBySide = room.width() >= margins.left() + kLeftColumnWidth + columns_->spacing() +
                                              kRightColumnMinWidth + margins.right();
  // Side by side on a screen too short for the option pages and the action pages one under the
  // other: the action pages go to the top of the right column, so that nothing needs scrolling.
  const int leftHeight = margins.top() + optionPages_->height() + leftColumn_->spacing() +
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
    const QList<QWidget *> order{
        hundredsButton_,        uprightBox_,  checksumBox_,   photoLogBox_,  moreFormatsBox_,
        actionPages_->tabBar(), startButton_, recheckButton_, importButton_, firstHelpLink_};
    for (qsizetype i = 1; i < order.size(); ++i) {
      setTabOrder(order[i - 1], order[i]);
    }
  }
}

ConversionOptions MainWindow::ReadConversionOptions() const {
  ConversionOptions options;
  if (size640Box_->isChecked()) {
    options.reduceTo = ReduceTo::Size640x480;
  } else if (size800Box_->isChecked()) {
    options.reduceTo = ReduceTo::Size800x600;
  } else if (size1024Box_->isChecked()) {
    options.reduceTo = ReduceTo::Size1024x768;
  } else {
    options.reduceTo = ReduceTo::None;
  }
  options.JpegQuality = qualitySlider_->value();
  options.colourDepth = hundredsButton_->isChecked()    ? ColourDepth::Hundreds
                        : thousandsButton_->isChecked() ? ColourDepth::Thousands
                                                        : ColourDepth::Millions;
  options.RenameAll = renameBox_->isChecked();
  options.BaseName = baseNameField_->text().toStdString();
  options.CreatePdf = pdfBox_->isChecked();
  options.PicturesPerPage = pdfLayoutList_->currentIndex() + 1;
  options.PdfFileNames = pdfNamesBox_->isChecked();
  options.CreateZip = zipBox_->isChecked();
  options.WriteChecksums = checksumBox_->isChecked();
  options.WritePhotoLog = photoLogBox_->isChecked();
  options.TurnUpright = uprightBox_->isChecked();
  options.MoreFormats = moreFormatsBox_->isChecked();
  return options;
}

void MainWindow::ChooseFolderAndConvert() {
  const QString folder = prompts.chooseFolder ? prompts.chooseFolder(this) : QString();
  if (folder.isEmpty()) {
    return; // cancelled: no run, and the options stay as the user set them
  }
  StartConversion(folder);
}

void MainWindow::StartConversion(const QString &folder) {
  ConversionOptions options = ReadConversionOptions();
  options.SourceFolder = QFile::encodeName(folder).toStdString();
  if (progress_ != nullptr) {
    progress_->Run(ConversionJob(options));
  }
  ResetOptions();
  ComeBackToFront();
}

void MainWindow::ChooseFolderAndImport() {
  const QString folder = prompts.chooseFolder ? prompts.chooseFolder(this) : QString();
  if (folder.isEmpty()) {
    return;
  }
  OpenImportWizard(QFile::encodeName(folder).toStdString());
}

void MainWindow::OpenImportWizard(const std::string &source) {
  if (wizard_ != nullptr) {
    wizard_->writeChecksums = checksumBox_->isChecked();
    wizard_->writePhotoLog = photoLogBox_->isChecked();
    wizard_->Open(source);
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
  size640Box_->setFocus(Qt::ActiveWindowFocusReason);
  size640Box_->update();
}

void MainWindow::MediaMounted() {
  // Only the main window in front answers a new card, as the shell asks only the foreground
  // window; the progress window or the wizard in front, or a minimized Lumora, leaves it alone.
  if (isActiveWindow() && !isMinimized()) {
    ArmDriveCheck();
  }
}

void MainWindow::ArmDriveCheck() {
  // A notification during a check is answered by one more check once this one has ended.
  if (checking_) {
    checkQueued_ = true;
    return;
  }
  armTimer_->start();
}

void MainWindow::BeginDriveCheck() {
  checking_ = true;
  attempts_ = 0;
  actionPages_->setCurrentIndex(1);
  mediaInstructions_->hide();
  importButton_->hide();
  DriveCheckAttempt();
}

void MainWindow::DriveCheckAttempt() {
  std::vector<std::string> drives;
  try {
    drives = driveLister->ListDrives();
  } catch (...) {
    EndDriveCheck({});
    throw; // to the application's error box, with the tab usable again
  }
  ++attempts_;
  if (drives.empty() && attempts_ < kDriveCheckAttempts) {
    // The notice blinks while the drive gets ready.
    newMediaNotice_->setVisible(newMediaNotice_->isHidden());
    attemptTimer_->start(driveCheckPauseMs);
    return;
  }
  EndDriveCheck(drives);
}

void MainWindow::EndDriveCheck(const std::vector<std::string> &drives) {
  newMediaNotice_->hide();
  importButton_->show();
  mediaInstructions_->show();
  checking_ = false;
  switch (DriveCheckOutcomeOf(drives)) {
  case DriveCheckOutcome::Several:
    if (prompts.inform) {
      prompts.inform(this, QString::fromUtf8(kSeveralDevicesText));
    }
    break;
  case DriveCheckOutcome::One:
    if (prompts.askYesNo && prompts.askYesNo(this, QString::fromUtf8(kStartWizardQuestion))) {
      OpenImportWizard(drives.front());
    }
    break;
  case DriveCheckOutcome::None:
    break; // nothing ready within the attempts: the check ends silently
  }
  if (checkQueued_) {
    checkQueued_ = false;
    armTimer_->start();
  }
}

} // namespace lumora

// The main window: builds its controls, keeps the option rules, starts the runs and performs the
// drive check after a media notification.
#include "main/form_main.h"

#include "app/click_label.h"
#include "app/guarded.h"
#include "app/links.h"
#include "app/resources.h"
#include "app/run_mode.h"
#include "common/name_rules.h"
#include "common/option_ranges.h"
#include "common/version.h"
#include "ffolder/form_folder.h"
#include "main/autoplay_query.h"
#include "main/media_watcher.h"
#include "media/drive_check.h"
#include "report/form_report.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace lumora {

namespace {

// The band's fixed height in pixels. Image2 at 73 high fits in it with 17 to spare, and Label4's
// text has to wrap within it.
constexpr int kBandHeight = 90;
constexpr int kLeftColumnWidth = 456;
const QColor kBandColor(0x0d, 0x1b, 0x3e);

// The line breaks and the numbered steps show as written because PlainLabel sets plain text
// format; rich text would run the lines together.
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

// Plain text format is set explicitly, since a QLabel otherwise guesses from the content whether a
// text is markup. Callers pass wrap as false for short captions that must stay on one line.
QLabel *PlainLabel(const QString &text, QWidget *parent, bool wrap = true) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wrap);
  return label;
}

// The size is in pixels, not points, so that the text keeps its proportion to the band, whose
// height is fixed in pixels too.
QFont Verdana(int pixelSize, bool bold) {
  QFont font(QStringLiteral("Verdana"));
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

// Gives a label the look of a link and nothing more: the underline comes from the font, the colour
// from the style sheet. What a click does is connected in the constructor.
ClickLabel *Link(const QString &text, QWidget *parent) {
  auto *label = new ClickLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  font.setUnderline(true);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: navy;"));
  return label;
}

// The drive check's pause: pending events are handled once (the blink is painted, a click is
// taken), then the window thread waits with painting going on but user input held back, as a
// blocking pause would.
void WaitWithPainting(int ms) {
  QCoreApplication::processEvents();
  // A nested loop, so timers and notifications still run during the pause and may call back into
  // this window; checking_ guards against a second check. With the loop as its context, the single
  // shot cannot outlive it. User input is held back, not discarded: it is delivered once normal
  // event handling resumes.
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

// The Make functions create the controls and fill the member pointers, so they must run before the
// connections. Init comes last because it touches controls on every option page and relies on the
// toggled connections being in place.
TForm1::TForm1(QWidget *parent) : QWidget(parent) {
  // Must come before the first ":/lumora/" path is read, here the window icon and then the band's
  // pictures.
  InitResources();
  setWindowTitle(QString::fromUtf8(kAppTitle));
  setWindowIcon(QIcon(QStringLiteral(":/lumora/icon.png")));
  resize(1024, 747);

  auto *page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  page->addWidget(MakeBand());

  auto *body = new QHBoxLayout();
  body->setContentsMargins(8, 8, 8, 8);
  body->setSpacing(10);
  auto *left = new QWidget(this);
  // The left column keeps its width; with stretch 1 on the right column below, that one takes all
  // further width of the window.
  left->setFixedWidth(kLeftColumnWidth);
  auto *leftColumn = new QVBoxLayout(left);
  leftColumn->setContentsMargins(0, 0, 0, 0);
  leftColumn->setSpacing(8);

  PageControl1 = new QTabWidget(left);
  PageControl1->addTab(MakeBasicOptions(), QStringLiteral("Basic options"));
  PageControl1->addTab(MakeAdvancedOptions(), QStringLiteral("Advanced"));
  // The options keep their full height; the action pages take what is left.
  PageControl1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  leftColumn->addWidget(PageControl1);

  PageControl2 = new QTabWidget(left);
  PageControl2->addTab(MakeConvertPage(), QStringLiteral("Convert"));
  PageControl2->addTab(MakeMediaPage(), QStringLiteral("Camera and removable media"));
  leftColumn->addWidget(PageControl2, 1);

  body->addWidget(left);
  body->addWidget(MakeRightColumn(), 1);
  page->addLayout(body, 1);

  // The delay between a notification and its check: it lets the notifying event return first. The
  // timer repeats by default, so TimerAutoPlayTimer has to stop it.
  TimerAutoPlay = new QTimer(this);
  TimerAutoPlay->setInterval(100);

  // The check reaches the drives and its pause through these two members alone. An empty driveWait
  // is allowed and means no pause between attempts.
  driveLister = std::make_unique<SystemDriveLister>();
  driveWait = WaitWithPainting;

  // The size boxes use clicked, which setChecked does not emit, so SizeBoxClicked can clear the
  // other boxes without being called again. The PDF and rename boxes use toggled, which also
  // follows changes made by code, such as those in Init.
  connect(CB640, &QCheckBox::clicked, this, Guarded([this] { CB640Click(); }));
  connect(CB800, &QCheckBox::clicked, this, Guarded([this] { CB800Click(); }));
  connect(CB1024, &QCheckBox::clicked, this, Guarded([this] { CB1024Click(); }));
  connect(CBPdf, &QCheckBox::toggled, this, Guarded([this] { CBPdfChange(); }));
  connect(CBRename, &QCheckBox::toggled, this, Guarded([this] { CBRenameClick(); }));
  // Sends the field's events through eventFilter first, which replaces unsuitable characters and
  // selects the text on focus.
  EdtFile->installEventFilter(this);
  connect(Label3, &ClickLabel::clicked, this, Guarded([this] { Label3Click(); }));
  connect(Label13, &ClickLabel::clicked, this, Guarded([this] { Label13Click(); }));
  connect(Image1, &ClickLabel::clicked, this, Guarded([this] { Image1Click(); }));
  connect(Image2, &ClickLabel::clicked, this, Guarded([this] { Image1Click(); }));
  connect(Label4, &ClickLabel::clicked, this, Guarded([this] { Image1Click(); }));
  connect(BtnStart, &QPushButton::clicked, this, Guarded([this] { BtnStartClick(); }));
  connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
  connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
  connect(TimerAutoPlay, &QTimer::timeout, this, Guarded([this] { TimerAutoPlayTimer(); }));

  FormCreate();
  Init();
}

// Child widgets, the timer and the mount watcher are deleted by their Qt parent, the drive lister
// by its unique_ptr.
TForm1::~TForm1() = default;

// Either pointer may be null: StartConversion and OpenImportWizard test theirs and then just reset
// the options. The objects must stay alive as long as this window can start a run.
void TForm1::Attach(TFormReport *report, TFormFolder *folder) {
  report_ = report;
  folder_ = folder;
}

// The three labels overlap in one grid row: the banner spans all three columns, with the text over
// column 0 and the small picture over column 2. Siblings created later lie on top, so the banner
// has to be created first or it would cover the others and take their clicks.
QWidget *TForm1::MakeBand() {
  auto *band = new QWidget(this);
  band->setFixedHeight(kBandHeight);
  // Without this a plain child widget does not paint the palette's window colour, and the band
  // would show its parent's background.
  band->setAutoFillBackground(true);
  QPalette palette = band->palette();
  palette.setColor(QPalette::Window, kBandColor);
  band->setPalette(palette);
  auto *grid = new QGridLayout(band);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);

  Image1 = new ClickLabel(band);
  Image1->setPixmap(QPixmap(QStringLiteral(":/lumora/banner.png")));
  Image1->setAlignment(Qt::AlignCenter);
  // Keeps the size of the banner picture out of the layout. Otherwise its width would become a
  // minimum width of the whole window; now it is centred and cut off at the sides when the window
  // is narrower.
  Image1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  grid->addWidget(Image1, 0, 0, 1, 3);

  Label4 = new ClickLabel(band);
  Label4->setTextFormat(Qt::PlainText);
  Label4->setText(QStringLiteral(
      "Lumora is free for everyone. If it saves you time, please consider a small donation: "
      "it keeps Lumora free, up to date and growing. Click here to help."));
  Label4->setFont(Verdana(13, true));
  Label4->setStyleSheet(QStringLiteral("color: white;"));
  Label4->setWordWrap(true);
  Label4->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Label4->setFixedWidth(400);
  // The margin counts within the fixed width: 400 - 14 leaves 386 pixels for the text.
  Label4->setContentsMargins(14, 0, 0, 0);
  grid->addWidget(Label4, 0, 0, Qt::AlignLeft);

  Image2 = new ClickLabel(band);
  Image2->setPixmap(QPixmap(QStringLiteral(":/lumora/small.png")));
  Image2->setFixedSize(144, 73);
  Image2->setAttribute(Qt::WA_TranslucentBackground);
  grid->addWidget(Image2, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
  grid->setColumnStretch(1, 1);
  return band;
}

// The page is created without a parent; addTab in the constructor gives it one and with it an
// owner. The same holds for the other three tab pages.
QWidget *TForm1::MakeBasicOptions() {
  auto *tab = new QWidget();
  auto *column = new QVBoxLayout(tab);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(4);

  GroupBox1 = new QGroupBox(QStringLiteral("Reduce image size to"), tab);
  auto *sizes = new QGridLayout(GroupBox1);
  // Check boxes rather than radio buttons, because all three may be off, which means no reduction.
  // That at most one is on is kept by SizeBoxClicked and Init, not by Qt.
  CB640 = new QCheckBox(QStringLiteral("640 x 480"), GroupBox1);
  CB800 = new QCheckBox(QStringLiteral("800 x 600"), GroupBox1);
  CB1024 = new QCheckBox(QStringLiteral("1024 x 768"), GroupBox1);
  Label1 = PlainLabel(
      QStringLiteral("If you do not wish to reduce the file size please uncheck the box."),
      GroupBox1);
  sizes->addWidget(CB640, 0, 0);
  sizes->addWidget(CB800, 1, 0);
  sizes->addWidget(CB1024, 2, 0);
  sizes->addWidget(Label1, 0, 1, 3, 1);
  sizes->setColumnStretch(1, 1);
  sizes->setHorizontalSpacing(18);
  column->addWidget(GroupBox1);

  GroupBox3 = new QGroupBox(QStringLiteral("Compression"), tab);
  auto *zip = new QHBoxLayout(GroupBox3);
  CBZip = new QCheckBox(QStringLiteral("Create ZIP"), GroupBox3);
  Label6 = PlainLabel(QStringLiteral("Check this box to create and additional Zip file containing "
                                     "the pictures."),
                      GroupBox3);
  zip->addWidget(CBZip);
  zip->addSpacing(12);
  zip->addWidget(Label6, 1);
  column->addWidget(GroupBox3);

  GroupBox6 = new QGroupBox(QStringLiteral("PDF"), tab);
  auto *pdf = new QGridLayout(GroupBox6);
  CBPdf = new QCheckBox(QStringLiteral("Create PDF"), GroupBox6);
  CmbPdf = new QComboBox(GroupBox6);
  // The order carries meaning: ReadConversionOptions takes the index plus 1 as the pictures per
  // page, so index 0 gives 1 and index 2 gives 3. An entry inserted or moved here changes that
  // number.
  CmbPdf->addItems({QStringLiteral("One picture on each page"),
                    QStringLiteral("Two pictures on each page"),
                    QStringLiteral("Three pictures on each page")});
  CBPdfNames = new QCheckBox(QStringLiteral("Add File Names to Pictures in PDF"), GroupBox6);
  pdf->addWidget(CBPdf, 0, 0);
  pdf->addWidget(CmbPdf, 0, 1);
  pdf->addWidget(CBPdfNames, 1, 0, 1, 2);
  pdf->setColumnStretch(1, 1);
  pdf->setHorizontalSpacing(18);
  column->addWidget(GroupBox6);

  GroupBox2 = new QGroupBox(QStringLiteral("Rename"), tab);
  auto *rename = new QVBoxLayout(GroupBox2);
  CBRename = new QCheckBox(QStringLiteral("Rename all pictures"), GroupBox2);
  Label2 = PlainLabel(QStringLiteral("Enter a file name such as 'Smith, John':"), GroupBox2);
  EdtFile = new QLineEdit(GroupBox2);
  rename->addWidget(CBRename);
  rename->addWidget(Label2);
  rename->addWidget(EdtFile);
  column->addWidget(GroupBox2);
  column->addStretch(1);
  return tab;
}

QWidget *TForm1::MakeAdvancedOptions() {
  auto *tab = new QWidget();
  auto *column = new QVBoxLayout(tab);

  GroupBox7 = new QGroupBox(QStringLiteral("Compression/quality"), tab);
  auto *quality = new QHBoxLayout(GroupBox7);
  TBCompression = new QSlider(Qt::Vertical, GroupBox7);
  // The slider clamps every value to this range, so ReadConversionOptions cannot deliver a quality
  // outside it.
  TBCompression->setRange(kJpegQualityRange.min, kJpegQualityRange.max);
  // The minimum sits at the top end, the maximum at the bottom end.
  TBCompression->setInvertedAppearance(true);
  // Goes with the inverted appearance: Page Up and the wheel turned up now lower the value, which
  // moves the handle up. With just one of the two settings the handle would move against the key.
  TBCompression->setInvertedControls(true);
  TBCompression->setTickPosition(QSlider::TicksRight);
  // Ticks and page step are equal, so one page step moves the handle by one tick distance.
  TBCompression->setTickInterval(5);
  TBCompression->setPageStep(5);
  TBCompression->setMinimumHeight(150);
  auto *ends = new QVBoxLayout();
  // Lies at the top because the slider's minimum is there; the stretch pushes the caption for the
  // maximum down to the other end. The two captions must change places if the slider's direction
  // does.
  Label11 = PlainLabel(QStringLiteral("Lowest quality / small files"), GroupBox7, false);
  Label10 = PlainLabel(QStringLiteral("Best quality / big files"), GroupBox7, false);
  ends->addWidget(Label11);
  ends->addStretch(1);
  ends->addWidget(Label10);
  quality->addWidget(TBCompression);
  quality->addSpacing(8);
  quality->addLayout(ends, 1);
  column->addWidget(GroupBox7);

  GroupBox8 = new QGroupBox(QStringLiteral("Number of colors"), tab);
  auto *colors = new QGridLayout(GroupBox8);
  // Radio buttons with the same parent exclude each other, so checking one clears the other two
  // and exactly one stays on after Init has checked the first.
  RadioButton1 = new QRadioButton(QStringLiteral("Millions"), GroupBox8);
  RadioButton2 = new QRadioButton(QStringLiteral("Thousands"), GroupBox8);
  RadioButton3 = new QRadioButton(QStringLiteral("Hundreds"), GroupBox8);
  Label9 = PlainLabel(QStringLiteral("You can reduce number of colors and create a smaller file. "
                                     "Not all files can have color reduction. If not sure, leave "
                                     "Millions of colors."),
                      GroupBox8);
  colors->addWidget(RadioButton1, 0, 0);
  colors->addWidget(RadioButton2, 1, 0);
  colors->addWidget(RadioButton3, 2, 0);
  colors->addWidget(Label9, 0, 1, 3, 1);
  colors->setColumnStretch(1, 1);
  colors->setHorizontalSpacing(18);
  column->addWidget(GroupBox8);
  column->addStretch(1);
  return tab;
}

QWidget *TForm1::MakeConvertPage() {
  auto *tab = new QWidget();
  auto *column = new QVBoxLayout(tab);
  column->setContentsMargins(8, 10, 8, 6);
  column->setSpacing(4);
  BtnStart = new QPushButton(QStringLiteral("Select source folder and start converting"), tab);
  // Fits the column: 456 minus the page's side margins of 8 each leaves 440, less the tab frame,
  // for a button 408 wide.
  BtnStart->setFixedSize(408, 57);
  BtnStart->setAutoDefault(true); // Enter on the focused button presses it, as Space does
  QFont font = BtnStart->font();
  font.setBold(true);
  font.setPixelSize(15);
  BtnStart->setFont(font);
  column->addWidget(BtnStart, 0, Qt::AlignHCenter);
  Label7 = PlainLabel(
      QStringLiteral(
          "No original files will be overwritten. All processed pictures will be saved inside "
          "the original folder in a new folder by the same name with the word \"Revised\" in the "
          "filename. For example, if the original folder is called Smith Pictures then the "
          "processed pictures will be saved inside the \"Smith Pictures Folder\" in a new folder "
          "called \"Smith Pictures - Revised\""),
      tab);
  Label7->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  column->addWidget(Label7);
  column->addStretch(1);
  return tab;
}

QWidget *TForm1::MakeMediaPage() {
  // The instructions scroll on a short screen instead of squeezing the option pages above.
  auto *scroll = new QScrollArea();
  scroll->setFrameShape(QFrame::NoFrame);
  // Makes the page follow the width of the visible area, so the instructions wrap to it. This is
  // needed because the horizontal scroll bar is switched off and wider content could not be
  // reached.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *tab = new QWidget();
  scroll->setWidget(tab);
  auto *grid = new QGridLayout(tab);
  grid->setContentsMargins(10, 10, 10, 10);
  Label12 = PlainLabel(QString::fromUtf8(kMediaInstructions), tab);
  Label12->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Button2 = new QPushButton(QStringLiteral("Import folder"), tab);
  Button2->setAutoDefault(true);
  Button1 = new QPushButton(QStringLiteral("Re-check drives"), tab);
  Button1->hide();
  LblNewMedia = PlainLabel(QStringLiteral("New media detected - Please Wait!"), tab, false);
  LblNewMedia->setAlignment(Qt::AlignCenter);
  QFont font = LblNewMedia->font();
  font.setBold(true);
  font.setPixelSize(16);
  LblNewMedia->setFont(font);
  LblNewMedia->setStyleSheet(QStringLiteral("color: #c0392b;"));
  LblNewMedia->hide();
  auto *buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  grid->addLayout(buttons, 0, 0);
  grid->addWidget(Label12, 1, 0);
  // Spans both rows, so it lies over the buttons and the instructions. The drive check therefore
  // hides Button2 and Label12 while this label blinks.
  grid->addWidget(LblNewMedia, 0, 0, 2, 1, Qt::AlignTop | Qt::AlignHCenter);
  grid->setRowStretch(1, 1);
  return scroll;
}

QWidget *TForm1::MakeRightColumn() {
  auto *right = new QWidget(this);
  auto *column = new QVBoxLayout(right);
  column->setContentsMargins(0, 0, 0, 0);

  Label5 = new QLabel(right);
  // The text below is HTML; the format is fixed here instead of being guessed from the content.
  Label5->setTextFormat(Qt::RichText);
  Label5->setWordWrap(true);
  Label5->setAlignment(Qt::AlignCenter);
  Label5->setStyleSheet(
      QStringLiteral("QLabel { background: white; border: 1px solid #d5dbe1; border-radius: 8px; "
                     "padding: 24px; }"));
  Label5->setText(QStringLiteral(
      "<div style='color:#13315c'>"
      "<p style='font-size:22px; font-weight:bold'>Share your pictures the light way</p>"
      "<p style='font-size:14px; line-height:150%'>Lumora shrinks a whole folder of photographs "
      "in one go, ready for e-mail, the web or a report.<br>It strips the hidden camera data, "
      "can rename every picture, and bundles the results into a PDF picture book or a single "
      "ZIP file.</p>"
      "<p style='font-size:14px; line-height:150%'>Straight from your camera card, Lumora "
      "brings your pictures home sorted into folders by the time they were taken.</p>"
      "<p style='font-size:15px; font-weight:bold; color:#1f8a9e'>Fast &bull; Safe for your "
      "originals &bull; Free</p></div>"));
  // The panel takes all spare height, which leaves the information box at its natural height at
  // the bottom.
  column->addWidget(Label5, 1);

  GroupBox5 = new QGroupBox(QStringLiteral("Information"), right);
  auto *info = new QGridLayout(GroupBox5);
  Label8 = PlainLabel(
      QStringLiteral(
          "All hidden data such as date/time will be stripped to reduce file size. If you only "
          "wish to remove the hidden meta data then merely un-check the boxes adjacent to "
          "\"Reduce Image Size\" and \"Re-name All Pictures\" and then press the \"Select Source "
          "Folder and Start Converting\" button."),
      GroupBox5);
  Label3 = Link(QStringLiteral("Video Instructions for Lumora - First Part"), GroupBox5);
  Label13 = Link(QStringLiteral("Video Instructions for Lumora - Second Part"), GroupBox5);
  Label13->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  info->addWidget(Label8, 0, 0, 1, 2);
  info->addWidget(Label3, 1, 0, Qt::AlignLeft);
  info->addWidget(Label13, 1, 1, Qt::AlignRight);
  column->addWidget(GroupBox5, 0, Qt::AlignBottom);
  return right;
}

// Chooses one source of notifications: the AutoPlay message where an identifier was registered,
// the mount watcher where the result is 0. The two are not used together, so one card does not arm
// the check twice.
void TForm1::FormCreate() {
  AutoPlayMessageId = RegisterAutoPlayMessage();
  if (AutoPlayMessageId == 0) {
    // No AutoPlay query (Linux): a new mount in the mount table is the notification.
    watcher_ = new MediaWatcher(this);
    connect(watcher_, &MediaWatcher::MediaMounted, this, Guarded([this] { MediaMounted(); }));
  }
}

bool TForm1::nativeEvent(const QByteArray &eventType, void *message, qintptr *result) {
  if (IsAutoPlayQuery(eventType, message, AutoPlayMessageId)) {
    // The shell asks only the foreground window, so no test of the window's state is needed.
    *result = 1; // cancels AutoPlay
    // Arming merely starts a timer or sets a flag, so the shell gets its answer at once and the
    // listing of the drives happens after this handler has returned.
    CallGuarded([this] { ArmDriveCheck(); });
    return true;
  }
  return QWidget::nativeEvent(eventType, message, result);
}

// The base class handles the event first, so that Init, which also sets the focus, works on a
// window that is being shown.
void TForm1::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // A window restored from the taskbar is shown by the window system again; only a real showing
  // resets the options.
  if (!event->spontaneous()) {
    CallGuarded([this] { FormShow(); });
  }
}

void TForm1::FormShow() {
  Init();
}

// Puts every option back to its default. Runs at construction, at each real showing and after each
// run or wizard, whether that was completed or cancelled, so choices do not carry over from one
// run to the next.
void TForm1::Init() {
  PageControl1->setCurrentIndex(0);
  PageControl2->setCurrentIndex(0);
  TBCompression->setValue(90);
  RadioButton1->setChecked(true);
  CBPdf->setChecked(false);
  CmbPdf->setEnabled(false);
  CmbPdf->setCurrentIndex(0);
  CBPdfNames->setChecked(false);
  CBPdfNames->setEnabled(false);
  CBZip->setChecked(false);
  // setChecked emits no clicked signal, so SizeBoxClicked does not run here and all three boxes
  // have to be set by hand to keep at most one on.
  CB640->setChecked(true);
  CB800->setChecked(false);
  CB1024->setChecked(false);
  CBRename->setChecked(false);
  // This is real text, not a placeholder: ReadConversionOptions copies it into BaseName even while
  // renaming is off. EdtFileEnter selects it on focus, so that typing replaces it.
  EdtFile->setText(QStringLiteral("Type File Name Here"));
  // Called explicitly because toggled is emitted only on a change: with the PDF and rename boxes
  // already off, the lines above would not trigger it.
  SetAll();
  CB640->setFocus();
  update();
}

// Derives which controls are enabled from the two check boxes alone, so it may be called at any
// time and repeatedly. It leaves values as they are: names ticked for the PDF stay ticked, though
// greyed out, when the PDF is switched off.
void TForm1::SetAll() {
  EdtFile->setEnabled(CBRename->isChecked());
  CmbPdf->setEnabled(CBPdf->isChecked());
  CBPdfNames->setEnabled(CBPdf->isChecked());
}

// Runs after Qt has switched the box, so isChecked gives the new state. With 640 on, a click on
// 800 turns 800 on and clears 640 and 1024. A second click on 800 turns it off and clears nothing,
// so no box is on and the pictures keep their size.
void TForm1::SizeBoxClicked(QCheckBox *clicked) {
  if (clicked->isChecked()) {
    for (QCheckBox *box : {CB640, CB800, CB1024}) {
      if (box != clicked) {
        box->setChecked(false);
      }
    }
  }
  SetAll();
}

void TForm1::CB640Click() {
  SizeBoxClicked(CB640);
}
void TForm1::CB800Click() {
  SizeBoxClicked(CB800);
}
void TForm1::CB1024Click() {
  SizeBoxClicked(CB1024);
}
void TForm1::CBPdfChange() {
  SetAll();
}
void TForm1::CBRenameClick() {
  SetAll();
}

// FocusIn also arrives when the window becomes active again with the cursor in this field, so the
// text is selected then too. With EdtFile as context, the pending call is dropped if the field is
// deleted first.
void TForm1::EdtFileEnter() {
  // Deferred, so that the click that brought the focus does not place the cursor afterwards.
  QTimer::singleShot(0, EdtFile, [edit = EdtFile] { edit->selectAll(); });
}

// Returns true when the key was replaced and must not reach the field. Keys without text, such as
// the arrows, and input of several characters at once pass unchanged.
bool TForm1::EdtFileKeyPress(QKeyEvent *event) {
  const QString text = event->text();
  // A character a file name cannot hold becomes "_" as it is typed into the base name.
  if (text.size() != 1 || !IsUnsafeNameCharacter(text.at(0).unicode())) {
    return false;
  }
  // Sending a key press instead of changing the text keeps the field's own handling of cursor,
  // selection and undo. The new event passes through eventFilter and this function again, so "_"
  // must count as an allowed character in IsUnsafeNameCharacter, or the calls would not end.
  // Delivery is immediate, which is why an event on the stack will do.
  QKeyEvent underscore(QEvent::KeyPress, Qt::Key_Underscore, Qt::NoModifier, QStringLiteral("_"),
                       event->isAutoRepeat(), 1);
  QCoreApplication::sendEvent(EdtFile, &underscore);
  return true;
}

bool TForm1::eventFilter(QObject *watched, QEvent *event) {
  if (watched == EdtFile) {
    if (event->type() == QEvent::KeyPress) {
      // The result comes back through a captured variable and stays false if the call fails before
      // assigning it; the original key then goes on to the field.
      bool replaced = false;
      CallGuarded([&] { replaced = EdtFileKeyPress(static_cast<QKeyEvent *>(event)); });
      if (replaced) {
        return true;
      }
    }
    // The focus event is observed and not consumed: the field still needs it to show its cursor.
    if (event->type() == QEvent::FocusIn) {
      CallGuarded([this] { EdtFileEnter(); });
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::Label3Click() {
  OpenPage(FirstVideoPageUrl());
}
void TForm1::Label13Click() {
  OpenPage(SecondVideoPageUrl());
}
// Shared by both pictures and the text of the band, so a click anywhere on them opens the same
// page.
void TForm1::Image1Click() {
  OpenPage(DonationPageUrl());
}

// Takes a copy of the current settings, disabled controls included: PdfFileNames can be true while
// CreatePdf is false. SourceFolder is left for StartConversion to fill in.
ConversionOptions TForm1::ReadConversionOptions() const {
  ConversionOptions options;
  if (CB640->isChecked()) {
    options.reduceTo = ReduceTo::Size640x480;
  } else if (CB800->isChecked()) {
    options.reduceTo = ReduceTo::Size800x600;
  } else if (CB1024->isChecked()) {
    options.reduceTo = ReduceTo::Size1024x768;
  } else {
    options.reduceTo = ReduceTo::None;
  }
  options.JpegQuality = TBCompression->value();
  // Tests the two reduced depths and falls back to Millions, so full colour is the result if
  // neither is chosen.
  options.colorDepth = RadioButton3->isChecked()   ? ColorDepth::Hundreds
                       : RadioButton2->isChecked() ? ColorDepth::Thousands
                                                   : ColorDepth::Millions;
  options.RenameAll = CBRename->isChecked();
  options.BaseName = EdtFile->text().toStdString();
  options.CreatePdf = CBPdf->isChecked();
  options.PicturesPerPage = CmbPdf->currentIndex() + 1;
  options.PdfFileNames = CBPdfNames->isChecked();
  options.CreateZip = CBZip->isChecked();
  return options;
}

// Without a chooseFolder prompt the folder is empty, which counts as cancelled.
void TForm1::BtnStartClick() {
  const QString folder = prompts.chooseFolder ? prompts.chooseFolder(this) : QString();
  if (folder.isEmpty()) {
    return; // cancelled: no run, and the options stay as the user set them
  }
  StartConversion(folder);
}

void TForm1::StartConversion(const QString &folder) {
  // The options are read before the run, because Init at the end overwrites the controls they come
  // from.
  ConversionOptions options = ReadConversionOptions();
  // The path is converted to the encoding the system uses for file names, while BaseName above is
  // UTF-8 text.
  options.SourceFolder = QFile::encodeName(folder).toStdString();
  if (report_ != nullptr) {
    // The report gets its options and the run mode is set before exec, which blocks until the
    // progress window is closed. Init then runs after the whole run, not at its start.
    report_->PrepareConversion(options);
    SetRunMode(RunMode::Conversion);
    report_->exec();
  }
  Init();
}

void TForm1::Button2Click() {
  const QString folder = prompts.chooseFolder ? prompts.chooseFolder(this) : QString();
  if (folder.isEmpty()) {
    return;
  }
  OpenImportWizard(QFile::encodeName(folder).toStdString());
}

void TForm1::OpenImportWizard(const std::string &source) {
  if (folder_ != nullptr) {
    // Must be set before exec: showing the wizard starts its scan, which reads the source from
    // this member.
    folder_->SourceFolder = source;
    folder_->exec();
  }
  // Also brings the first page of both tab controls to the front, so after an import the window is
  // back on the Convert page.
  Init();
}

void TForm1::Button1Click() {
  ArmDriveCheck();
}

void TForm1::MediaMounted() {
  // Only the main window in front answers a new card, as the shell asks only the foreground
  // window; the progress window or the wizard in front, or a minimized Lumora, leaves it alone.
  if (isActiveWindow() && !isMinimized()) {
    ArmDriveCheck();
  }
}

void TForm1::ArmDriveCheck() {
  // A notification during a check (its waits let events through) must not start a check inside
  // the check: one more check is queued and runs when the current one has ended.
  if (checking_) {
    checkQueued_ = true;
    return;
  }
  // Starting a running timer begins its interval anew: notifications at 0 and 60 ms lead to one
  // check at 160 ms.
  TimerAutoPlay->start();
}

// Performs the whole check in one call, waits, message and wizard included. Nested event loops run
// during that time, so this code can be entered again and checking_ must be set before the first
// of them.
void TForm1::TimerAutoPlayTimer() {
  // Without the stop the repeating timer would fire every 100 ms, also inside the waits of this
  // very check.
  TimerAutoPlay->stop();
  if (checking_) {
    // A flag and not a counter: however many notifications arrive during a check, one more check
    // follows.
    checkQueued_ = true;
    return;
  }
  checking_ = true;
  // Restores the tab's controls and runs a queued check, also when listing the drives failed
  // (that failure goes on to the application's error box).
  struct CheckEnd {
    TForm1 &form;
    ~CheckEnd() {
      form.LblNewMedia->hide();
      form.Button2->show();
      form.Label12->show();
      form.checking_ = false;
      if (form.checkQueued_) {
        form.checkQueued_ = false;
        // Restarts the timer instead of calling the check directly, so the queued check begins
        // from the event loop after this call has returned and the calls do not nest.
        form.TimerAutoPlay->start();
      }
    }
  };
  // Lives until the function returns, so checking_ also stays true while the message or the wizard
  // is open, and a card reported meanwhile is queued. Declared before the controls are hidden, so
  // that no failure can leave them hidden.
  CheckEnd end{*this};

  // Brings the media page to the front, since the blinking label on it could not be seen from the
  // Convert page.
  PageControl2->setCurrentIndex(1);
  Label12->hide();
  Button2->hide();
  DriveCheckHooks hooks;
  // isHidden looks at the label's own state. isVisible would also be false while the window or the
  // page is not showing, and the toggle would then stick at shown.
  hooks.toggleBlink = [this] { LblNewMedia->setVisible(LblNewMedia->isHidden()); };
  hooks.wait = [this](int ms) {
    if (driveWait) {
      driveWait(ms);
    }
  };
  hooks.hideBlink = [this] { LblNewMedia->hide(); };
  const DriveCheckResult result = RunDriveCheck(*driveLister, hooks);
  // Repeats what CheckEnd does, because the message or the wizard comes up before that runs and
  // the page should already look normal behind it. Doing it twice has no further effect.
  LblNewMedia->hide();
  Button2->show();
  Label12->show();

  switch (result.outcome) {
  case DriveCheckOutcome::Several:
    if (prompts.inform) {
      prompts.inform(this, QString::fromUtf8(kSeveralDevicesText));
    }
    break;
  case DriveCheckOutcome::One:
    // Without an askYesNo prompt the answer counts as no, so the wizard does not open unasked.
    if (prompts.askYesNo && prompts.askYesNo(this, QString::fromUtf8(kStartWizardQuestion))) {
      // Returns when the wizard is closed, so the check counts as running for the whole import.
      // The result must hold a drive for this outcome, as front needs a list that is not empty.
      OpenImportWizard(result.drives.front());
    }
    break;
  case DriveCheckOutcome::None:
    break; // nothing ready within the attempts: the check ends silently
  }
}

} // namespace lumora

// The option pages: their controls, the rules between them (one size at most, the controls that
// only count with their box checked, the base name's characters) and their reading and reset.
#include "main/options_panel.h"

#include "app/controls.h"
#include "app/keyboard.h"
#include "codecs/more_formats.h"
#include "common/name_rules.h"
#include "common/option_ranges.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTimer>

#include <utility>

namespace lumora {

// Builds two tab pages of controls and turns their state into one ConversionOptions value. The
// page builders fill the member pointers first, then ConnectRules hooks up the signals and the key
// filter that use them. Until Reset has run, the controls show Qt's initial states rather than the
// defaults, so it belongs before the first Read. User clicks and Reset take different paths: a
// click emits clicked, which enforces the single size and saves a remembered option, while Reset
// sets states from code, which emits at most toggled and so writes nothing to the store.
OptionsPanel::OptionsPanel(PreferenceStore preferences, QWidget *parent)
    : QTabWidget(parent), preferences_(std::move(preferences)) {
  setObjectName(QStringLiteral("optionPages"));
  addTab(MakeBasicPage(), QStringLiteral("&Basic options"));
  addTab(MakeAdvancedPage(), QStringLiteral("&Advanced"));
  // The options keep their full height; the window's action pages take what is left.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  tabBar()->setAccessibleName(QStringLiteral("Options"));
  TabBarIsTheTabStop(this);
  // Has to come last: it connects controls that exist only once both pages are made.
  ConnectRules();
}

QWidget *OptionsPanel::MakeBasicPage() {
  // Made without a parent; addTab in the constructor hands the page, and with it all its controls,
  // to the tab widget.
  auto *page = new QWidget();
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(4);
  column->addWidget(MakeSizeGroup(page));
  column->addWidget(MakeZipGroup(page));
  column->addWidget(MakePdfGroup(page));
  column->addWidget(MakeRenameGroup(page));
  // Takes up spare height, so that the groups stay together at the top of the page.
  column->addStretch(1);
  return page;
}

// Check boxes rather than radio buttons, because having none checked is a valid choice: it means
// no reduction. SizeBoxClicked keeps it to one at most.
QGroupBox *OptionsPanel::MakeSizeGroup(QWidget *page) {
  auto *group = new QGroupBox(QStringLiteral("Reduce image size to"), page);
  auto *sizes = new QGridLayout(group);
  size640Box_ = Named(new QCheckBox(QStringLiteral("&640 x 480"), group), "size640Box");
  size800Box_ = Named(new QCheckBox(QStringLiteral("&800 x 600"), group), "size800Box");
  size1024Box_ = Named(new QCheckBox(QStringLiteral("&1024 x 768"), group), "size1024Box");
  sizes->addWidget(size640Box_, 0, 0);
  sizes->addWidget(size800Box_, 1, 0);
  sizes->addWidget(size1024Box_, 2, 0);
  // The hint starts in row 0, column 1 and spans three rows, so it stands beside all three boxes;
  // the column stretch below gives it the spare width.
  sizes->addWidget(
      PlainLabel(
          QStringLiteral("If you do not wish to reduce the file size please uncheck the box."),
          group),
      0, 1, 3, 1);
  sizes->setColumnStretch(1, 1);
  sizes->setHorizontalSpacing(18);
  return group;
}

QGroupBox *OptionsPanel::MakeZipGroup(QWidget *page) {
  auto *group = new QGroupBox(QStringLiteral("Compression"), page);
  auto *zip = new QHBoxLayout(group);
  zipBox_ = Named(new QCheckBox(QStringLiteral("Create &ZIP"), group), "zipBox");
  zip->addWidget(zipBox_);
  zip->addSpacing(12);
  zip->addWidget(PlainLabel(QStringLiteral("Check this box to create and additional Zip file "
                                           "containing the pictures."),
                            group),
                 1);
  return group;
}

QGroupBox *OptionsPanel::MakePdfGroup(QWidget *page) {
  auto *group = new QGroupBox(QStringLiteral("PDF"), page);
  auto *pdf = new QGridLayout(group);
  pdfBox_ = Named(new QCheckBox(QStringLiteral("Create &PDF"), group), "pdfBox");
  pdfLayoutList_ = Named(new QComboBox(group), "pdfLayoutList");
  // The order matters: Read takes the index plus one as the pictures per page, and Reset goes the
  // other way. The third entry, index 2, is 3 pictures. A new entry has to keep this step of one.
  pdfLayoutList_->addItems({QStringLiteral("One picture on each page"),
                            QStringLiteral("Two pictures on each page"),
                            QStringLiteral("Three pictures on each page")});
  // The list has no visible label, so a screen reader needs this name to announce it.
  pdfLayoutList_->setAccessibleName(QStringLiteral("Pictures on each PDF page"));
  pdfNamesBox_ = Named(new QCheckBox(QStringLiteral("Add File &Names to Pictures in PDF"), group),
                       "pdfNamesBox");
  pdf->addWidget(pdfBox_, 0, 0);
  pdf->addWidget(pdfLayoutList_, 0, 1);
  pdf->addWidget(pdfNamesBox_, 1, 0, 1, 2);
  pdf->setColumnStretch(1, 1);
  pdf->setHorizontalSpacing(18);
  return group;
}

QGroupBox *OptionsPanel::MakeRenameGroup(QWidget *page) {
  auto *group = new QGroupBox(QStringLiteral("Rename"), page);
  auto *rename = new QVBoxLayout(group);
  renameBox_ = Named(new QCheckBox(QStringLiteral("&Rename all pictures"), group), "renameBox");
  baseNameField_ = Named(new QLineEdit(group), "baseNameField");
  auto *baseNameLabel =
      PlainLabel(QStringLiteral("&Enter a file name such as 'Smith, John':"), group);
  // With the buddy set, Alt+E on the label moves the focus to the field, which has no shortcut of
  // its own.
  baseNameLabel->setBuddy(baseNameField_);
  rename->addWidget(renameBox_);
  rename->addWidget(baseNameLabel);
  rename->addWidget(baseNameField_);
  return group;
}

QWidget *OptionsPanel::MakeAdvancedPage() {
  auto *page = new QWidget();
  auto *column = new QVBoxLayout(page);
  column->addWidget(MakeQualityGroup(page));
  column->addWidget(MakeColourGroup(page));
  uprightBox_ = MakeRememberedBox(
      QStringLiteral("Turn pictures &upright (camera orientation)"), "uprightBox",
      kUprightOptionKey,
      QStringLiteral("Turns each JPEG picture as the orientation tag its camera wrote asks, so "
                     "that a picture taken with the camera on its side comes out upright."),
      page);
  checksumBox_ = MakeRememberedBox(
      QStringLiteral("&Write a checksum list (Lumora.sha256)"), "checksumBox", kChecksumsOptionKey,
      QStringLiteral(
          "Lists the SHA-256 of every file a run writes and reads, so that anyone can verify "
          "them later with \"sha256sum -c Lumora.sha256\"."),
      page);
  photoLogBox_ = MakeRememberedBox(
      QStringLiteral("Write a photo lo&g (Lumora.csv)"), "photoLogBox", kPhotoLogOptionKey,
      QStringLiteral(
          "Writes a table that a spreadsheet opens: for each picture its original (name, size, "
          "SHA-256, when and with which camera it was taken) and what became of it. The picture "
          "book ends with the same log."),
      page);
  moreFormatsBox_ = MakeRememberedBox(
      kMoreFormatsBuilt ? QStringLiteral("Also con&vert HEIC, AVIF, WebP and TIFF pictures")
                        : QStringLiteral("Also con&vert HEIC, AVIF, WebP and TIFF pictures "
                                         "(not available in this build)"),
      "moreFormatsBox", kMoreFormatsOptionKey,
      QStringLiteral(
          "Converts the phone (HEIC, AVIF), web (WebP) and scanner (TIFF) pictures of the folder "
          "too; of a multi-page TIFF or an animated WebP, the first page or frame."),
      page);
  // Without the decoders the box stays visible but cannot be clicked, so a stored choice is not
  // overwritten by such a build; Reset keeps it unchecked there as well.
  moreFormatsBox_->setEnabled(kMoreFormatsBuilt);
  // The boxes are laid out in the same order as LastTabStops lists them; a change here needs the
  // same change there, or Tab will jump about the page.
  for (QCheckBox *box : {uprightBox_, checksumBox_, photoLogBox_, moreFormatsBox_}) {
    column->addWidget(box);
  }
  column->addStretch(1);
  return page;
}

QGroupBox *OptionsPanel::MakeQualityGroup(QWidget *page) {
  auto *group = new QGroupBox(QStringLiteral("Compression/quality"), page);
  auto *quality = new QHBoxLayout(group);
  qualitySlider_ = Named(new QSlider(Qt::Vertical, group), "qualitySlider");
  qualitySlider_->setRange(kJpegQualityRange.min, kJpegQualityRange.max);
  // The minimum sits at the top end, the maximum at the bottom end.
  qualitySlider_->setInvertedAppearance(true);
  // Makes the keys match the turned scale: Up and Page Up now lower the value, so that the handle
  // still moves upwards.
  qualitySlider_->setInvertedControls(true);
  qualitySlider_->setTickPosition(QSlider::TicksRight);
  qualitySlider_->setTickInterval(5);
  qualitySlider_->setPageStep(5);
  qualitySlider_->setMinimumHeight(150);
  qualitySlider_->setAccessibleName(QStringLiteral("JPEG quality"));
  auto *lowestEnd = PlainLabel(QStringLiteral("&Lowest quality / small files"), group, false);
  lowestEnd->setBuddy(qualitySlider_);
  auto *ends = new QVBoxLayout();
  ends->addWidget(lowestEnd);
  // The stretch between the two labels pushes them apart, so each stands by its own end of the
  // slider.
  ends->addStretch(1);
  ends->addWidget(PlainLabel(QStringLiteral("Best quality / big files"), group, false));
  quality->addWidget(qualitySlider_);
  quality->addSpacing(8);
  quality->addLayout(ends, 1);
  return group;
}

QGroupBox *OptionsPanel::MakeColourGroup(QWidget *page) {
  auto *group = new QGroupBox(QStringLiteral("Number of colors"), page);
  auto *colours = new QGridLayout(group);
  // Radio buttons with the same parent exclude each other, so checking one unchecks the others;
  // Reset relies on this and checks only this one.
  millionsButton_ = Named(new QRadioButton(QStringLiteral("&Millions"), group), "millionsButton");
  thousandsButton_ =
      Named(new QRadioButton(QStringLiteral("&Thousands"), group), "thousandsButton");
  hundredsButton_ = Named(new QRadioButton(QStringLiteral("&Hundreds"), group), "hundredsButton");
  TabToCheckedButton({millionsButton_, thousandsButton_, hundredsButton_});
  colours->addWidget(millionsButton_, 0, 0);
  colours->addWidget(thousandsButton_, 1, 0);
  colours->addWidget(hundredsButton_, 2, 0);
  colours->addWidget(PlainLabel(QStringLiteral("You can reduce number of colors and create a "
                                               "smaller file. Not all files can have color "
                                               "reduction. If not sure, leave Millions of colors."),
                                group),
                     0, 1, 3, 1);
  colours->setColumnStretch(1, 1);
  colours->setHorizontalSpacing(18);
  return group;
}

QCheckBox *OptionsPanel::MakeRememberedBox(const QString &text, const char *name,
                                           const QString &key, const QString &toolTip,
                                           QWidget *page) {
  auto *box = Named(new QCheckBox(text, page), name);
  box->setToolTip(toolTip);
  // Uses clicked, not toggled, since clicked is not emitted by setChecked: only the user's own
  // choice is saved, and the loading in Reset does not write back. The key is captured by value
  // because the caller's string may be gone when the click comes.
  connect(box, &QCheckBox::clicked, this,
          [this, key](bool on) { preferences_.SaveRememberedOption(key, on); });
  return box;
}

void OptionsPanel::ConnectRules() {
  for (QCheckBox *size : {size640Box_, size800Box_, size1024Box_}) {
    connect(size, &QCheckBox::clicked, this, [this, size] { SizeBoxClicked(size); });
  }
  // Uses toggled here, so that the dependent controls follow a change made by Reset as well as one
  // made by the user.
  connect(pdfBox_, &QCheckBox::toggled, this, [this] { UpdateDependentControls(); });
  connect(renameBox_, &QCheckBox::toggled, this, [this] { UpdateDependentControls(); });
  baseNameField_->installEventFilter(this);
}

void OptionsPanel::Reset() {
  const ConversionOptions defaults;
  setCurrentIndex(0);
  qualitySlider_->setValue(defaults.JpegQuality);
  millionsButton_->setChecked(true);
  pdfBox_->setChecked(false);
  // From a count to a list index: a default of 2 pictures selects index 1.
  pdfLayoutList_->setCurrentIndex(defaults.PicturesPerPage - 1);
  pdfNamesBox_->setChecked(false);
  zipBox_->setChecked(false);
  // The size rule runs on clicks only, so each of the three boxes is set here explicitly.
  size640Box_->setChecked(true);
  size800Box_->setChecked(false);
  size1024Box_->setChecked(false);
  renameBox_->setChecked(false);
  baseNameField_->setText(QString::fromStdString(defaults.BaseName));
  // Read from the store again at each reset, so the boxes show what was last saved there.
  checksumBox_->setChecked(preferences_.LoadRememberedOption(kChecksumsOptionKey));
  photoLogBox_->setChecked(preferences_.LoadRememberedOption(kPhotoLogOptionKey));
  uprightBox_->setChecked(preferences_.LoadRememberedOption(kUprightOptionKey));
  moreFormatsBox_->setChecked(kMoreFormatsBuilt &&
                              preferences_.LoadRememberedOption(kMoreFormatsOptionKey));
  // Needed although toggled is connected: a box that was already unchecked emits nothing, as on
  // the first reset, and its dependent controls would stay enabled.
  UpdateDependentControls();
  size640Box_->setFocus();
}

ConversionOptions OptionsPanel::Read() const {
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
  // The base name and the PDF settings are read even while their controls are disabled, so they
  // only count together with RenameAll and CreatePdf.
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

QWidget *OptionsPanel::FirstOption() const {
  return size640Box_;
}

QList<QWidget *> OptionsPanel::LastTabStops() const {
  return {hundredsButton_, uprightBox_, checksumBox_, photoLogBox_, moreFormatsBox_};
}

// Only enables or disables; what was typed or picked is kept and comes back when the box is
// checked again.
void OptionsPanel::UpdateDependentControls() {
  baseNameField_->setEnabled(renameBox_->isChecked());
  pdfLayoutList_->setEnabled(pdfBox_->isChecked());
  pdfNamesBox_->setEnabled(pdfBox_->isChecked());
}

void OptionsPanel::SizeBoxClicked(QCheckBox *clicked) {
  // The box has already changed state when clicked arrives. If it was just checked, the others are
  // cleared; if it was unchecked, nothing else changes and no size is left. Clearing by setChecked
  // emits no clicked, so this does not call itself.
  if (clicked->isChecked()) {
    for (QCheckBox *box : {size640Box_, size800Box_, size1024Box_}) {
      if (box != clicked) {
        box->setChecked(false);
      }
    }
  }
  UpdateDependentControls();
}

bool OptionsPanel::FilterBaseNameKey(QKeyEvent *event) {
  const QString text = event->text();
  // A character a file name cannot hold becomes "_" as it is typed into the base name.
  if (text.size() != 1 || !IsUnsafeNameCharacter(text.at(0).unicode())) {
    return false;
  }
  // This event passes through the same event filter again, so "_" must never count as an unsafe
  // character, or the call would recurse without end. It can live on the stack because sendEvent
  // returns only after delivery.
  QKeyEvent underscore(QEvent::KeyPress, Qt::Key_Underscore, Qt::NoModifier, QStringLiteral("_"),
                       event->isAutoRepeat(), 1);
  QCoreApplication::sendEvent(baseNameField_, &underscore);
  return true;
}

bool OptionsPanel::eventFilter(QObject *watched, QEvent *event) {
  if (watched == baseNameField_) {
    // Returning true swallows the original key, as its replacement has already reached the field.
    if (event->type() == QEvent::KeyPress && FilterBaseNameKey(static_cast<QKeyEvent *>(event))) {
      return true;
    }
    // The event itself is passed on below, since the field still has to handle its focus.
    if (event->type() == QEvent::FocusIn) {
      // Deferred, so that the click that brought the focus does not place the cursor afterwards.
      QTimer::singleShot(0, baseNameField_, [edit = baseNameField_] { edit->selectAll(); });
    }
  }
  return QTabWidget::eventFilter(watched, event);
}

} // namespace lumora

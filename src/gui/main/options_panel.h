// The conversion options of the main window: the "Basic options" page (the size, the ZIP bundle,
// the PDF book, the renaming) and the "Advanced" page (the quality, the colours and four on/off
// options), read into a conversion run's options. A reset returns them to their defaults, except
// the four on/off options, which the preference store remembers as the user last set them.
#pragma once

#include "app/preference_store.h"
#include "conversion/conversion_options.h"

#include <QList>
#include <QTabWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QRadioButton;
class QSlider;

namespace lumora {

class OptionsPanel : public QTabWidget {
  Q_OBJECT
public:
  OptionsPanel(PreferenceStore preferences, QWidget *parent);

  // Every option back to its default (a remembered one to its stored value), the first page in
  // front, the focus on the first size box.
  void Reset();
  // The options of a conversion run as the controls stand (without the source folder).
  ConversionOptions Read() const;

  // The first size box, which has the focus after a reset.
  QWidget *FirstOption() const;
  // The Advanced page's Tab stops from the colour choice on, in order: the window chains what
  // follows the panel to them.
  QList<QWidget *> LastTabStops() const;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QWidget *MakeBasicPage();
  QGroupBox *MakeSizeGroup(QWidget *page);
  QGroupBox *MakeZipGroup(QWidget *page);
  QGroupBox *MakePdfGroup(QWidget *page);
  QGroupBox *MakeRenameGroup(QWidget *page);
  QWidget *MakeAdvancedPage();
  QGroupBox *MakeQualityGroup(QWidget *page);
  QGroupBox *MakeColourGroup(QWidget *page);
  // An on/off option of the Advanced page that the store remembers under `key`.
  QCheckBox *MakeRememberedBox(const QString &text, const char *name, const QString &key,
                               const QString &toolTip, QWidget *page);
  void ConnectRules();
  void UpdateDependentControls();
  void SizeBoxClicked(QCheckBox *clicked);
  bool FilterBaseNameKey(QKeyEvent *event);

  PreferenceStore preferences_;
  // Basic options.
  QCheckBox *size640Box_;
  QCheckBox *size800Box_;
  QCheckBox *size1024Box_;
  QCheckBox *zipBox_;
  QCheckBox *pdfBox_;
  QComboBox *pdfLayoutList_;
  QCheckBox *pdfNamesBox_;
  QCheckBox *renameBox_;
  QLineEdit *baseNameField_;
  // Advanced options.
  QSlider *qualitySlider_;
  QRadioButton *millionsButton_;
  QRadioButton *thousandsButton_;
  QRadioButton *hundredsButton_;
  QCheckBox *uprightBox_;  // remembered, not reset
  QCheckBox *checksumBox_; // remembered, not reset
  QCheckBox *photoLogBox_; // remembered, not reset
  // Remembered, not reset; off and disabled in a build without the decoders.
  QCheckBox *moreFormatsBox_;
};

} // namespace lumora

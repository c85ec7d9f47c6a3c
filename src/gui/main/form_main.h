// The main window: the conversion options, the conversion start, the manual import entry and the
// removable-media check that offers the import wizard for a newly mounted card.
#pragma once

#include "app/user_prompts.h"
#include "conversion/conversion_options.h"
#include "media/removable_drives.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QTimer;

namespace lumora {

class ClickLabel;
class MediaWatcher;
class TFormFolder;
class TFormReport;

class TForm1 : public QWidget {
  Q_OBJECT
public:
  explicit TForm1(QWidget *parent = nullptr);
  ~TForm1() override;

  // The progress window and the import wizard, created after the main window.
  void Attach(TFormReport *report, TFormFolder *folder);

  // The options of a conversion run as the controls stand (without the source folder).
  ConversionOptions ReadConversionOptions() const;

  void FormCreate();
  void FormShow();
  void Init();
  void SetAll();
  void CB640Click();
  void CB800Click();
  void CB1024Click();
  void CBPdfChange();
  void CBRenameClick();
  void EdtFileEnter();
  // True when the key was replaced (a filtered character typed).
  bool EdtFileKeyPress(QKeyEvent *event);
  void Label3Click();
  void Label13Click();
  void Image1Click();
  void BtnStartClick();
  void Button1Click();
  void Button2Click();
  void TimerAutoPlayTimer();

  // The part of BtnStartClick after the folder dialog.
  void StartConversion(const QString &folder);
  // Shows the import wizard on `source` and resets the options when it has closed.
  void OpenImportWizard(const std::string &source);
  // A media notification: schedules a drive check, or queues one if a check is running.
  void ArmDriveCheck();
  bool DriveCheckRunning() const { return checking_; }
  bool DriveCheckQueued() const { return checkQueued_; }

  // Top band.
  ClickLabel *Image1;
  ClickLabel *Label4;
  ClickLabel *Image2;
  // Option pages.
  QTabWidget *PageControl1;
  QGroupBox *GroupBox1;
  QCheckBox *CB640;
  QCheckBox *CB800;
  QCheckBox *CB1024;
  QLabel *Label1;
  QGroupBox *GroupBox3;
  QCheckBox *CBZip;
  QLabel *Label6;
  QGroupBox *GroupBox6;
  QCheckBox *CBPdf;
  QComboBox *CmbPdf;
  QCheckBox *CBPdfNames;
  QGroupBox *GroupBox2;
  QCheckBox *CBRename;
  QLabel *Label2;
  QLineEdit *EdtFile;
  QGroupBox *GroupBox7;
  QSlider *TBCompression;
  QLabel *Label10;
  QLabel *Label11;
  QGroupBox *GroupBox8;
  QRadioButton *RadioButton1;
  QRadioButton *RadioButton2;
  QRadioButton *RadioButton3;
  QLabel *Label9;
  // Action pages.
  QTabWidget *PageControl2;
  QPushButton *BtnStart;
  QLabel *Label7;
  QLabel *Label12;
  QLabel *LblNewMedia;
  QPushButton *Button2;
  QPushButton *Button1;
  // Right column.
  QLabel *Label5;
  QGroupBox *GroupBox5;
  QLabel *Label8;
  ClickLabel *Label3;
  ClickLabel *Label13;

  QTimer *TimerAutoPlay;
  // The identifier of the shell's "QueryCancelAutoPlay" message (0 where there is none).
  quint16 AutoPlayMessageId = 0;

  UserPrompts prompts = StandardPrompts();
  // Where the drive check looks for ready removable drives.
  std::unique_ptr<DriveLister> driveLister;
  // The pause between two attempts of the drive check, with painting going on.
  std::function<void(int ms)> driveWait;

protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  // The window procedure: answers the AutoPlay query, passes everything else on.
  bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private:
  QWidget *MakeBand();
  QWidget *MakeBasicOptions();
  QWidget *MakeAdvancedOptions();
  QWidget *MakeConvertPage();
  QWidget *MakeMediaPage();
  QWidget *MakeRightColumn();
  void MediaMounted();
  void SizeBoxClicked(QCheckBox *clicked);

  TFormReport *report_ = nullptr;
  TFormFolder *folder_ = nullptr;
  MediaWatcher *watcher_ = nullptr;
  bool checking_ = false;
  bool checkQueued_ = false;
};

} // namespace lumora

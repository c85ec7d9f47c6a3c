// The main window: the conversion options, the conversion start, the manual import entry and the
// removable-media check that offers the import wizard for a newly mounted card.
#pragma once

#include "app/user_prompts.h"
#include "conversion/conversion_options.h"
#include "media/drive_check.h"
#include "media/removable_drives.h"

#include <QWidget>

#include <memory>
#include <string>

class QBoxLayout;
class QCheckBox;
class QComboBox;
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
class ImportWizard;
class MediaWatcher;
class ProgressWindow;

class MainWindow : public QWidget {
  Q_OBJECT
public:
  explicit MainWindow(QWidget *parent = nullptr);
  ~MainWindow() override;

  // The progress window and the import wizard, created after the main window.
  void Attach(ProgressWindow *progress, ImportWizard *wizard);

  // Every option back to its default (a remembered one to its stored value), the first tabs in
  // front, the focus on the first size box.
  void ResetOptions();
  // The options of a conversion run as the controls stand (without the source folder).
  ConversionOptions ReadConversionOptions() const;

  // Runs the conversion of `folder` in the progress window, then resets the options.
  void StartConversion(const QString &folder);
  // Shows the import wizard on `source` and resets the options when it has closed.
  void OpenImportWizard(const std::string &source);

  // A media notification: a drive check starts shortly, or once more after the one that runs.
  void ArmDriveCheck();
  bool DriveCheckRunning() const { return checking_; }
  bool DriveCheckQueued() const { return checkQueued_; }

  // The identifier of the shell's "QueryCancelAutoPlay" message (0 where there is none).
  quint16 AutoPlayMessageId = 0;

  UserPrompts prompts = StandardPrompts();
  // Where the drive check looks for ready removable drives.
  std::unique_ptr<DriveLister> driveLister;
  // The pause between two attempts of the drive check.
  int driveCheckPauseMs = kDriveCheckWaitMs;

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
  void ArrangePanels(QSize room);
  void UpdateDependentControls();
  void SizeBoxClicked(QCheckBox *clicked);
  bool FilterBaseNameKey(QKeyEvent *event);
  void ChooseFolderAndConvert();
  void ChooseFolderAndImport();
  // Back in front with the keyboard focus once a run or the wizard has closed (the window
  // manager may leave no window active when a modal window goes).
  void ComeBackToFront();
  void MediaMounted();
  void BeginDriveCheck();
  void DriveCheckAttempt();
  void EndDriveCheck(const std::vector<std::string> &drives);

  // Top band.
  ClickLabel *bannerPicture_;
  ClickLabel *supportText_;
  ClickLabel *smallPicture_;
  // Option pages.
  QTabWidget *optionPages_;
  QCheckBox *size640Box_;
  QCheckBox *size800Box_;
  QCheckBox *size1024Box_;
  QCheckBox *zipBox_;
  QCheckBox *pdfBox_;
  QComboBox *pdfLayoutList_;
  QCheckBox *pdfNamesBox_;
  QCheckBox *renameBox_;
  QLineEdit *baseNameField_;
  QSlider *qualitySlider_;
  QRadioButton *millionsButton_;
  QRadioButton *thousandsButton_;
  QRadioButton *hundredsButton_;
  QCheckBox *checksumBox_; // remembered, not reset
  QCheckBox *photoLogBox_; // remembered, not reset
  QCheckBox *uprightBox_;  // remembered, not reset
  // Remembered, not reset; off and disabled in a build without the decoders.
  QCheckBox *moreFormatsBox_;
  // Action pages.
  QTabWidget *actionPages_;
  QPushButton *startButton_;
  QLabel *mediaInstructions_;
  QLabel *newMediaNotice_;
  QPushButton *importButton_;
  QPushButton *recheckButton_;
  // Right column.
  QWidget *promotion_;
  ClickLabel *firstHelpLink_;
  ClickLabel *secondHelpLink_;
  // The panels' arrangement for the room the window has (ArrangePanels).
  QBoxLayout *columns_;     // the two columns: side by side, or one under the other
  QBoxLayout *leftColumn_;  // the option pages, and the action pages below them
  QBoxLayout *rightColumn_; // the promotion and the information; the action pages on top when
                            // the screen is too short for them in the left column
  QWidget *leftPanel_;
  QWidget *rightPanel_;

  QTimer *armTimer_;     // the short delay between a notification and its check
  QTimer *attemptTimer_; // the pause between two attempts of a check
  ProgressWindow *progress_ = nullptr;
  ImportWizard *wizard_ = nullptr;
  MediaWatcher *watcher_ = nullptr;
  bool checking_ = false;
  bool checkQueued_ = false;
  int attempts_ = 0;
};

} // namespace lumora

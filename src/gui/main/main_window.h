// The main window: the band with the support links, the option pages beside the promotion and
// the information with its links, and the action pages: the conversion's start and the import
// from a camera card, which a drive check offers when a card is inserted.
#pragma once

#include "app/window_services.h"
#include "conversion/conversion_options.h"

#include <QWidget>

#include <string>

class QBoxLayout;
class QLabel;
class QPushButton;
class QTabWidget;

namespace lumora {

class ClickLabel;
class DriveCheck;
class ImportWizard;
class OptionsPanel;
class ProgressWindow;

class MainWindow : public QWidget {
  Q_OBJECT
public:
  explicit MainWindow(const WindowServices &services, QWidget *parent = nullptr);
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

  // The checks for a new card that media notifications arm.
  DriveCheck &DriveChecks() { return *driveCheck_; }

protected:
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  // The window procedure: answers the AutoPlay query, passes everything else on.
  bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private:
  QWidget *MakeBand();
  QWidget *MakePanels(const PreferenceStore &preferences);
  QWidget *MakeLeftColumn(QWidget *body, const PreferenceStore &preferences);
  QWidget *MakeConvertPage();
  QWidget *MakeMediaPage();
  QWidget *MakeRightColumn();
  QWidget *MakeInformation(QWidget *parent);
  void ConnectControls();
  void ConnectDriveCheck();
  void ArrangePanels(QSize room);
  void ChooseFolderAndConvert();
  void ChooseFolderAndImport();
  // Back in front with the keyboard focus once a run or the wizard has closed (the window
  // manager may leave no window active when a modal window goes).
  void ComeBackToFront();
  void AskToImportCard(const std::string &root);

  UserPrompts prompts_;
  // Top band.
  ClickLabel *bannerPicture_;
  ClickLabel *supportText_;
  ClickLabel *smallPicture_;
  OptionsPanel *options_;
  // Action pages.
  QTabWidget *actionPages_;
  QPushButton *startButton_;
  QLabel *mediaInstructions_;
  QLabel *newMediaNotice_; // blinks while a drive check waits for a card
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

  DriveCheck *driveCheck_;
  ProgressWindow *progress_ = nullptr;
  ImportWizard *wizard_ = nullptr;
};

} // namespace lumora

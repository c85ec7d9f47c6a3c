// The import wizard: scans the chosen source for pictures on a worker thread, collects the
// move/copy choice, the grouping interval and the destination, and gives the import to the
// progress window as its job.
#pragma once

#include "app/tool_dialog.h"
#include "app/window_services.h"
#include "import/import_run.h"
#include "import/import_scan.h"

#include <string>
#include <vector>

class QBoxLayout;
class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QThread;

namespace lumora {

class DirectoryEdit;
class ProgressWindow;

// The files an import writes besides the pictures, as the main window's options say.
struct ImportExtras {
  bool writeChecksums = false; // "Write a checksum list"
  bool writePhotoLog = false;  // "Write a photo log"
};

class ImportWizard : public ToolDialog {
  Q_OBJECT
public:
  explicit ImportWizard(const WindowServices &services, QWidget *parent = nullptr);
  ~ImportWizard() override;

  // The progress window that runs the import.
  void Attach(ProgressWindow *progress) { progress_ = progress; }

  // Resets the wizard for `source` (a folder or a drive root) and starts the scan; then shows
  // it modally until Start has run the import, writing `extras` too (Accepted), or the user
  // cancelled (Rejected).
  int Open(const std::string &source, ImportExtras extras);
  // Open without the modal showing: the reset and the start of the scan.
  void Prepare(const std::string &source);

  const std::string &SourceFolder() const { return source_; }
  // What the import that Start runs writes besides the pictures, as Open was told.
  const ImportExtras &Extras() const { return extras_; }
  const ImportList &Pictures() const { return found_.Pictures; }
  // The files of the source that are not pictures: an import leaves them where they are.
  const std::vector<std::string> &OtherFiles() const { return found_.OtherFiles; }
  // The folders of the source that the scan could not list.
  const std::vector<UnreadableFolder> &UnreadableFolders() const {
    return found_.UnreadableFolders;
  }
  // True from the start of the scan until its end has reached the window.
  bool Scanning() const { return scan_ != nullptr; }

  // Start: checks the destination (saying what is wrong with it in a box, the wizard staying
  // open), stores the preferences and runs the import.
  void StartImport();
  // The file operation, the interval, the destination and the two choices of what to import
  // from the user's preference store, or their defaults.
  void RestorePreferences();
  void StorePreferences();

public slots:
  // Cancel, Escape and the window manager's close request; refused while the scan runs.
  void reject() override;

protected:
  // Enter presses Start where Start can be pressed, and nothing else: never Cancel.
  void keyPressEvent(QKeyEvent *event) override;

private:
  QWidget *MakeStatusLine(QWidget *client);
  QWidget *MakePages(QWidget *client);
  QWidget *MakeOptionScroll();
  QGroupBox *MakeOperationGroup(QWidget *fields);
  QGroupBox *MakeIntervalGroup(QWidget *fields);
  QBoxLayout *MakeButtons();
  void ChainTabOrder();
  void ConnectControls();
  // Scans the source on a worker thread, for RAW, HEIC and video files too when their box is
  // checked; the options are covered until the scan has ended.
  void StartScan();
  // "Move files" or "Copy files", as chosen.
  ImportOperation Operation() const;
  void ScanEnded(ImportScan found, const QString &failure);

  // The boxes that say what is wrong with the destination or that another run uses the folders.
  UserPrompts prompts_;
  PreferenceStore preferences_;
  ImportExtras extras_;
  QLabel *statusLine_;
  QWidget *options_;
  QWidget *scanCover_; // in front of the options while the scan runs
  QRadioButton *moveButton_;
  QRadioButton *copyButton_;
  QCheckBox *skipImportedBox_;
  QCheckBox *rawVideoBox_; // a change scans the source again
  QSpinBox *intervalBox_;
  QCheckBox *takenTimeBox_; // a change scans the source again
  DirectoryEdit *destinationField_;
  QPushButton *cancelButton_;
  QPushButton *startButton_;

  ProgressWindow *progress_ = nullptr;
  std::string source_;
  ImportScan found_; // what the last scan of the source found
  QThread *scan_ = nullptr;
  QCheckBox *focusAfterScan_ = nullptr; // the choice whose change started the scan
};

} // namespace lumora

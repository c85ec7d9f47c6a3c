// The import wizard: scans the chosen source for pictures, collects the move/copy choice, the
// grouping interval and the destination, and runs the import in the progress window.
#pragma once

#include "app/tool_dialog.h"
#include "ffolder/import_scan.h"

#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;

namespace lumora {

class DirectoryEdit;
class TFormReport;

class TFormFolder : public ToolDialog {
  Q_OBJECT
public:
  explicit TFormFolder(QWidget *parent = nullptr);

  // The progress window that runs the import.
  void Attach(TFormReport *report) { report_ = report; }

  // The folder or drive root to import from; set by the main window before showing.
  std::string SourceFolder;

  const ImportList &Pictures() const { return importList_; }
  // The files of the source that are not pictures: an import leaves them where they are.
  const std::vector<std::string> &OtherFiles() const { return otherFiles_; }

  // Init and the scan's start; nothing while a scan or an import is going (the list they read
  // and the user's choices must stay as they are).
  void FormShow() override;
  void Init();
  void TmrScanTimer();
  void Button1Click();
  void Button2Click();
  void LoadReg();
  void SaveReg();

  // True from the scan's start to its end, and while the import runs.
  bool Scanning() const { return scanning_; }
  bool Importing() const { return importing_; }

public slots:
  // Cancel, Escape and the window manager's close request; refused while a scan or an import
  // is going.
  void reject() override;

public:
  QLabel *Label1;
  QGroupBox *GroupBox1;
  QRadioButton *RBMove;
  QRadioButton *RBCopy;
  QGroupBox *GroupBox2;
  QSpinBox *SpinEdit1;
  QLabel *Label3;
  DirectoryEdit *DirectoryEdit1;
  QPushButton *Button2;
  QPushButton *Button1;
  QWidget *Panel1;
  QTimer *TmrScan;

private:
  TFormReport *report_ = nullptr;
  QWidget *options_; // everything below the status line, under the cover panel
  ImportList importList_;
  std::vector<std::string> otherFiles_;
  bool scanning_ = false;
  bool importing_ = false;
};

} // namespace lumora

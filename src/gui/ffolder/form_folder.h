// The import wizard: scans the chosen source for pictures, collects the move/copy choice, the
// grouping interval and the destination, and runs the import in the progress window.
#pragma once

#include "ffolder/import_scan.h"

#include <QDialog>

#include <string>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;

namespace lumora {

class DirectoryEdit;
class TFormReport;

class TFormFolder : public QDialog {
  Q_OBJECT
public:
  explicit TFormFolder(QWidget *parent = nullptr);

  // The progress window that runs the import.
  void Attach(TFormReport *report) { report_ = report; }

  // The folder or drive root to import from; set by the main window before showing.
  std::string SourceFolder;

  const ImportList &Pictures() const { return importList_; }

  void FormShow();
  void Init();
  void TmrScanTimer();
  void Button1Click();
  void Button2Click();
  void LoadReg();
  void SaveReg();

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

protected:
  void showEvent(QShowEvent *event) override;

private:
  TFormReport *report_ = nullptr;
  QWidget *options_; // everything below the status line, under the cover panel
  ImportList importList_;
};

} // namespace lumora

// The main window driven through its controls: defaults, the option rules, the base-name key
// filter and the reset after a conversion run.
#include "gui_support.h"
#include "support/temp_folder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace lumora::testing {
namespace {

// Moves every option away from its default.
void ChangeEveryOption(TForm1 &w) {
  w.PageControl1->setCurrentIndex(1);
  w.PageControl2->setCurrentIndex(1);
  w.TBCompression->setValue(75);
  w.RadioButton3->setChecked(true);
  w.CBPdf->click();
  w.CmbPdf->setCurrentIndex(2);
  w.CBPdfNames->setChecked(true);
  w.CBZip->setChecked(true);
  w.CB1024->click();
  w.CBRename->click();
  w.EdtFile->setText(QStringLiteral("Smith, John"));
}

void ExpectDefaults(const TForm1 &w) {
  EXPECT_EQ(w.PageControl1->currentIndex(), 0);
  EXPECT_EQ(w.PageControl2->currentIndex(), 0);
  EXPECT_EQ(w.PageControl1->tabText(0), "Basic options");
  EXPECT_EQ(w.PageControl2->tabText(0), "Convert");
  EXPECT_TRUE(w.CB640->isChecked());
  EXPECT_FALSE(w.CB800->isChecked());
  EXPECT_FALSE(w.CB1024->isChecked());
  EXPECT_EQ(w.TBCompression->value(), 90);
  EXPECT_TRUE(w.RadioButton1->isChecked());
  EXPECT_FALSE(w.CBRename->isChecked());
  EXPECT_FALSE(w.EdtFile->isEnabled());
  EXPECT_EQ(w.EdtFile->text(), "Type File Name Here");
  EXPECT_FALSE(w.CBPdf->isChecked());
  EXPECT_FALSE(w.CmbPdf->isEnabled());
  EXPECT_EQ(w.CmbPdf->currentText(), "One picture on each page");
  EXPECT_FALSE(w.CBPdfNames->isChecked());
  EXPECT_FALSE(w.CBPdfNames->isEnabled());
  EXPECT_FALSE(w.CBZip->isChecked());

  const ConversionOptions options = w.ReadConversionOptions();
  EXPECT_EQ(options.reduceTo, ReduceTo::Size640x480);
  EXPECT_EQ(options.JpegQuality, 90);
  EXPECT_EQ(options.colorDepth, ColorDepth::Millions);
  EXPECT_FALSE(options.RenameAll);
  EXPECT_EQ(options.BaseName, "Type File Name Here");
  EXPECT_FALSE(options.CreatePdf);
  EXPECT_EQ(options.PicturesPerPage, 1);
  EXPECT_FALSE(options.PdfFileNames);
  EXPECT_FALSE(options.CreateZip);
}

TEST(MainWindow, ShowingResetsEveryOptionToItsDefault) {
  Windows windows;
  TForm1 &w = *windows.main;
  ChangeEveryOption(w);
  const ConversionOptions changed = w.ReadConversionOptions();
  EXPECT_EQ(changed.reduceTo, ReduceTo::Size1024x768);
  EXPECT_EQ(changed.JpegQuality, 75);
  EXPECT_EQ(changed.colorDepth, ColorDepth::Hundreds);
  EXPECT_TRUE(changed.RenameAll);
  EXPECT_EQ(changed.BaseName, "Smith, John");
  EXPECT_TRUE(changed.CreatePdf);
  EXPECT_EQ(changed.PicturesPerPage, 3);
  EXPECT_TRUE(changed.PdfFileNames);
  EXPECT_TRUE(changed.CreateZip);

  w.show();
  ExpectDefaults(w);
  w.hide();
}

TEST(MainWindow, SizeBoxesAreExclusiveAndCanAllBeCleared) {
  Windows windows;
  TForm1 &w = *windows.main;
  struct Step {
    QCheckBox *clicked;
    bool on640, on800, on1024;
    ReduceTo reduceTo;
  };
  const Step steps[] = {
      {w.CB640, false, false, false, ReduceTo::None}, // the checked default box clicked off
      {w.CB640, true, false, false, ReduceTo::Size640x480},
      {w.CB800, false, true, false, ReduceTo::Size800x600},
      {w.CB800, false, false, false, ReduceTo::None},
      {w.CB1024, false, false, true, ReduceTo::Size1024x768},
      {w.CB640, true, false, false, ReduceTo::Size640x480},
  };
  for (const Step &step : steps) {
    step.clicked->click();
    EXPECT_EQ(w.CB640->isChecked(), step.on640) << step.clicked->text().toStdString();
    EXPECT_EQ(w.CB800->isChecked(), step.on800) << step.clicked->text().toStdString();
    EXPECT_EQ(w.CB1024->isChecked(), step.on1024) << step.clicked->text().toStdString();
    EXPECT_EQ(w.ReadConversionOptions().reduceTo, step.reduceTo);
  }
}

TEST(MainWindow, TypedFileNameCharactersAreReplacedByUnderscore) {
  Windows windows;
  TForm1 &w = *windows.main;
  w.CBRename->click();
  ASSERT_TRUE(w.EdtFile->isEnabled());
  struct Case {
    QString typed;
    QString expected;
  };
  std::vector<Case> cases;
  for (const QChar c : QStringLiteral("/\\:*?\"<>;|")) {
    cases.push_back({QString(c), QStringLiteral("_")});
  }
  for (const QChar c : QStringLiteral("aZ7 ,_-.'")) {
    cases.push_back({QString(c), QString(c)});
  }
  cases.push_back({QStringLiteral("Smith, John"), QStringLiteral("Smith, John")});
  cases.push_back({QStringLiteral("a/b\\c:d"), QStringLiteral("a_b_c_d")});
  for (const Case &c : cases) {
    w.EdtFile->clear();
    QTest::keyClicks(w.EdtFile, c.typed);
    EXPECT_EQ(w.EdtFile->text(), c.expected) << "typed: " << c.typed.toStdString();
  }
  // Text that does not come from the keyboard is taken as it is.
  w.EdtFile->clear();
  w.EdtFile->insert(QStringLiteral("a/b"));
  EXPECT_EQ(w.EdtFile->text(), "a/b");
}

TEST(MainWindow, CheckBoxesEnableTheirControlsAndKeepTheirValues) {
  Windows windows;
  TForm1 &w = *windows.main;
  w.CBPdf->click();
  EXPECT_TRUE(w.CmbPdf->isEnabled());
  EXPECT_TRUE(w.CBPdfNames->isEnabled());
  w.CmbPdf->setCurrentIndex(1);
  w.CBPdfNames->setChecked(true);
  w.CBPdf->click();
  EXPECT_FALSE(w.CmbPdf->isEnabled());
  EXPECT_FALSE(w.CBPdfNames->isEnabled());
  EXPECT_EQ(w.CmbPdf->currentIndex(), 1);
  EXPECT_TRUE(w.CBPdfNames->isChecked());

  w.CBRename->click();
  EXPECT_TRUE(w.EdtFile->isEnabled());
  w.EdtFile->setText(QStringLiteral("Holiday"));
  w.CBRename->click();
  EXPECT_FALSE(w.EdtFile->isEnabled());
  EXPECT_EQ(w.EdtFile->text(), "Holiday");
}

TEST(MainWindow, CancelledFolderDialogStartsNothingAndKeepsTheOptions) {
  Windows windows;
  TForm1 &w = *windows.main;
  ChangeEveryOption(w);
  windows.prompts.folder.clear();
  w.BtnStartClick();
  EXPECT_FALSE(windows.report->isVisible());
  EXPECT_EQ(w.ReadConversionOptions().reduceTo, ReduceTo::Size1024x768);
  EXPECT_TRUE(w.CBZip->isChecked());
}

TEST(MainWindow, ConversionRunEndsWithTheDefaultOptions) {
  TempFolder temp;
  Windows windows;
  TForm1 &w = *windows.main;
  ChangeEveryOption(w);
  w.CBPdf->click(); // neither PDF nor ZIP: an empty folder then creates nothing at all
  w.CBZip->setChecked(false);
  windows.prompts.folder = QString::fromStdString(temp.Path());

  TFormReport &report = *windows.report;
  WhenShown pressOk(
      &report, [&report] { return !report.BtnOK->isHidden(); },
      [&report] { report.BtnOK->click(); });
  w.BtnStartClick();

  const QStringList log = report.Memo1->toPlainText().split(QLatin1Char('\n'));
  ASSERT_GE(log.size(), 2);
  EXPECT_EQ(log.at(log.size() - 2), "---");
  EXPECT_EQ(log.last(), "Finished: 0 pictures processed, 0 errors.");
  EXPECT_EQ(report.Label1->text(), "All done.");
  EXPECT_EQ(report.result(), QDialog::Accepted);
  EXPECT_FALSE(report.isVisible());
  ExpectDefaults(w);
}

} // namespace
} // namespace lumora::testing

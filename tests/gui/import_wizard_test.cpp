// The import wizard: its scan, the destination check of Start, the remembered preferences and
// the way out with Escape.
#include "app/run_mode.h"
#include "common/file_system.h"
#include "common/paths.h"
#include "ffolder/directory_edit.h"
#include "ffolder/preferences.h"
#include "gui_support.h"
#include "support/temp_folder.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>

namespace lumora::testing {
namespace {

using ImportWizard = WizardTest;

TEST_F(ImportWizard, ScanCountsThePicturesOfAllSubFolders) {
  TempFolder source;
  std::filesystem::create_directories(source / "DCIM/100CAMERA");
  std::filesystem::create_directories(source / ".thumbs");
  WriteBytes(source / "DCIM/100CAMERA/a.jpg", "a");
  WriteBytes(source / ".thumbs/b.JPG", "b");
  WriteBytes(source / "c.png", "c");
  WriteBytes(source / "notes.txt", "not a picture");
  WriteBytes(source / "d.tif", "not a picture either");
  WriteBytes(source / "Thumbs.db", "system file");

  wizard().SourceFolder = source.Path();
  wizard().show();
  EXPECT_FALSE(wizard().Panel1->isHidden()); // the options are covered until the scan is done
  EXPECT_TRUE(wizard().TmrScan->isActive());
  wizard().TmrScanTimer();
  EXPECT_FALSE(wizard().TmrScan->isActive());
  // notes.txt and d.jpeg; the card's Thumbs.db is no file of the user's.
  EXPECT_EQ(wizard().Label1->text(),
            "Scan complete - 3 image(s) found (2 other files stay on the source)");
  EXPECT_EQ(wizard().Pictures().size(), 3u);
  EXPECT_EQ(wizard().OtherFiles().size(), 2u);
  EXPECT_TRUE(wizard().Panel1->isHidden());
}

TEST_F(ImportWizard, MissingSourceFindsNothing) {
  TempFolder temp;
  OpenAndScan(temp / "gone");
  EXPECT_EQ(wizard().Label1->text(), "Scan complete - 0 image(s) found");
}

TEST_F(ImportWizard, StartRefusesADestinationSilently) {
  TempFolder source;
  const auto relative = std::filesystem::current_path() / "relative";
  ASSERT_FALSE(std::filesystem::exists(relative));
  for (const QString &field : {QString(), QStringLiteral("relative"), QStringLiteral("   ")}) {
    OpenAndScan(source.Path());
    wizard().DirectoryEdit1->setText(field);
    wizard().Button1Click();
    EXPECT_TRUE(wizard().isVisible()) << field.toStdString();
    EXPECT_FALSE(windows.report->isVisible());
    EXPECT_FALSE(TestStore()->contains(QStringLiteral("SDDefault")));
    wizard().hide();
  }
  EXPECT_FALSE(std::filesystem::exists(relative));
}

TEST_F(ImportWizard, StartCreatesTheDestinationSavesThePreferencesAndRunsTheImport) {
  TempFolder source;
  TempFolder target;
  WriteBytes(source / "a.jpg", "picture a");
  WriteBytes(source / "clip.MOV", "a video stays on the card");
  OpenAndScan(source.Path());
  wizard().RBCopy->setChecked(true);
  wizard().SpinEdit1->setValue(15);
  const std::string destination = target / "new/deeper";
  wizard().DirectoryEdit1->setText(QString::fromStdString(destination) + QStringLiteral("  "));

  TFormReport &report = *windows.report;
  WhenShown pressOk(
      &report, [&report] { return !report.BtnOK->isHidden(); },
      [&report] { report.BtnOK->click(); });
  wizard().Button1Click();

  EXPECT_EQ(CurrentRunMode(), RunMode::Import);
  EXPECT_FALSE(wizard().isVisible());
  EXPECT_EQ(wizard().result(), QDialog::Accepted);
  const QStringList log = report.Memo1->toPlainText().split(QLatin1Char('\n'));
  ASSERT_GE(log.size(), 3);
  EXPECT_EQ(log.at(log.size() - 3), "Left on the source (not pictures): 1");
  EXPECT_EQ(log.last(), "Finished.");
  // The field is used as typed, with a separator appended ("new/deeper  /" with its blanks);
  // the store gets it trimmed.
  EXPECT_TRUE(FolderExists(AppendSeparator(destination + "  ")));
  EXPECT_TRUE(std::filesystem::exists(source / "a.jpg")); // a copy leaves the original
  const std::unique_ptr<QSettings> settings = TestStore();
  EXPECT_EQ(settings->value(QStringLiteral("SDInterval")).toInt(), 15);
  EXPECT_EQ(settings->value(QStringLiteral("SDDefault")).toString().toStdString(), destination);
}

TEST_F(ImportWizard, PreferencesAreLoadedWithFallbackAndClamping) {
  struct Case {
    QVariant stored; // invalid = no value
    int interval;
  };
  const Case cases[] = {{QVariant(), 60},      {QVariant(45), 45},   {QVariant(0), 0},
                        {QVariant(360), 360},  {QVariant(999), 360}, {QVariant(-5), 0},
                        {QVariant("abc"), 60}, {QVariant("12"), 12}, {QVariant(2.5), 60}};
  for (const Case &c : cases) {
    {
      const std::unique_ptr<QSettings> settings = TestStore();
      settings->clear();
      if (c.stored.isValid()) {
        settings->setValue(QStringLiteral("SDInterval"), c.stored);
      }
      settings->setValue(QStringLiteral("SDDefault"), QStringLiteral("/media/photos"));
    }
    wizard().SpinEdit1->setValue(100);
    wizard().LoadReg();
    EXPECT_EQ(wizard().SpinEdit1->value(), c.interval) << c.stored.toString().toStdString();
    EXPECT_EQ(wizard().DirectoryEdit1->text(), "/media/photos");
  }
}

TEST_F(ImportWizard, SavedPreferencesComeBackTrimmedWhenTheWizardOpensAgain) {
  TempFolder source;
  wizard().SpinEdit1->setValue(0);
  wizard().DirectoryEdit1->setText(QStringLiteral(" \t/home/user/Pictures \r\n"));
  wizard().SaveReg();

  OpenAndScan(source.Path());
  EXPECT_TRUE(wizard().RBMove->isChecked());
  EXPECT_EQ(wizard().SpinEdit1->value(), 0);
  EXPECT_EQ(wizard().DirectoryEdit1->text(), "/home/user/Pictures");
}

TEST_F(ImportWizard, EscapeCancelsAndStoresNothing) {
  TempFolder source;
  OpenAndScan(source.Path());
  wizard().DirectoryEdit1->setText(QStringLiteral("/somewhere"));
  QTest::keyClick(&wizard(), Qt::Key_Escape);
  EXPECT_FALSE(wizard().isVisible());
  EXPECT_EQ(wizard().result(), QDialog::Rejected);
  EXPECT_FALSE(TestStore()->contains(QStringLiteral("SDDefault")));
}

} // namespace
} // namespace lumora::testing

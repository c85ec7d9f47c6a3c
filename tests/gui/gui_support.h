// Shared pieces of the window tests: the application object they run in, the wired windows with
// recorded message boxes, and a helper that presses a button once a modal window shows it.
#pragma once

#include "app/lumora_application.h"
#include "app/run_mode.h"
#include "codecs/jpeg_codec.h"
#include "ffolder/form_folder.h"
#include "ffolder/preferences.h"
#include "main/form_main.h"
#include "report/form_report.h"
#include "support/gradient_image.h"
#include "support/temp_folder.h"

#include <QDialog>
#include <QPushButton>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace lumora::testing {

// The application object of the test program (created before the first test).
LumoraApplication &App();

// What the windows asked and told, instead of real message boxes.
struct PromptLog {
  QStringList informed;
  QStringList asked;
  QStringList errors;
  bool answer = false; // the answer to every Yes/No question
  QString folder;      // what the folder dialog returns ("" = cancelled)

  UserPrompts Prompts() {
    UserPrompts prompts;
    prompts.inform = [this](QWidget *, const QString &text) { informed << text; };
    prompts.askYesNo = [this](QWidget *, const QString &text) {
      asked << text;
      return answer;
    };
    prompts.showError = [this](QWidget *, const QString &text) { errors << text; };
    prompts.chooseFolder = [this](QWidget *) { return folder; };
    return prompts;
  }
};

// The three windows wired as at start-up, every box answered by `prompts`.
struct Windows {
  Windows() {
    main = std::make_unique<TForm1>();
    report = new TFormReport(main.get());
    folder = new TFormFolder(main.get());
    main->Attach(report, folder);
    folder->Attach(report);
    main->prompts = prompts.Prompts();
    report->prompts = prompts.Prompts();
  }
  PromptLog prompts;
  std::unique_ptr<TForm1> main;
  TFormReport *report;
  TFormFolder *folder;
};

// While it lives, polls for `window` to be shown and then calls `act` once (e.g. pressing "Ok"
// of a modal window, which the test cannot reach while exec() blocks it).
class WhenShown {
public:
  WhenShown(QWidget *window, std::function<bool()> ready, std::function<void()> act) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this, window, ready, act] {
      if (window->isVisible() && ready()) {
        timer_.stop();
        act();
      }
    });
    timer_.start();
  }

private:
  QTimer timer_;
};

// The wizard's preference store of the tests (Qt's test mode on Linux, a test key of its own on
// Windows: the user's real settings are never touched).
inline std::unique_ptr<QSettings> TestStore() {
  return OpenPreferenceStore(PreferenceAccess::Write);
}

// Removes the wizard's preferences from the test store.
inline void ClearPreferences() {
  const std::unique_ptr<QSettings> store = TestStore();
  store->clear();
  store->sync();
}

// The import wizard with a clean preference store, shown without its modal loop.
class WizardTest : public ::testing::Test {
protected:
  void SetUp() override { ClearPreferences(); }
  void TearDown() override {
    wizard().TmrScan->stop();
    wizard().hide();
    ClearPreferences();
  }
  TFormFolder &wizard() { return *windows.folder; }
  // Shows the wizard on `source` and runs its scan.
  void OpenAndScan(const std::string &source) {
    wizard().SourceFolder = source;
    wizard().show();
    wizard().TmrScanTimer();
  }
  Windows windows;
};

// Readies `report` to convert `source` with a PDF book and a ZIP bundle at its next showing.
inline void PrepareBookAndZipRun(TFormReport &report, const std::string &source) {
  ConversionOptions options;
  options.SourceFolder = source;
  options.CreatePdf = true;
  options.CreateZip = true;
  report.PrepareConversion(options);
  SetRunMode(RunMode::Conversion);
}

// `count` JPEG files IMG_001.jpg ... of width x height in `folder` (created with its parents).
inline void WritePictures(const std::string &folder, int count, int width = 64, int height = 48) {
  std::filesystem::create_directories(folder);
  std::vector<unsigned char> jpeg;
  EncodeJpeg(GradientImage(width, height), 90, jpeg);
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/IMG_%03d.jpg", i);
    WriteBytes(folder + name, std::string(jpeg.begin(), jpeg.end()));
  }
}

} // namespace lumora::testing

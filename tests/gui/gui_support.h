// Shared pieces of the window tests: the application object they run in, the wired windows with
// recorded message boxes, and a helper that presses a button once a modal window shows it.
#pragma once

#include "app/lumora_application.h"
#include "app/preference_store.h"
#include "app/window_services.h"
#include "codecs/jpeg_codec.h"
#include "main/drive_check.h"
#include "main/main_window.h"
#include "progress/progress_window.h"
#include "support/gradient_image.h"
#include "support/temp_folder.h"
#include "wizard/import_wizard.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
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
  // Answers the Yes/No questions instead of `answer` where it is set.
  std::function<bool(QWidget *parent, const QString &text)> ask;
  QString folder; // what the folder dialog returns ("" = cancelled)

  UserPrompts Prompts() {
    UserPrompts prompts;
    prompts.inform = [this](QWidget *, const QString &text) { informed << text; };
    prompts.askYesNo = [this](QWidget *parent, const QString &text) {
      asked << text;
      return ask ? ask(parent, text) : answer;
    };
    prompts.showError = [this](QWidget *, const QString &text) { errors << text; };
    prompts.chooseFolder = [this](QWidget *) { return folder; };
    return prompts;
  }
};

// The child widget of `window` with the object name `name` (the windows name their controls by
// their role); a test that asks for a missing one fails instead of crashing.
template <typename Widget> Widget *Child(const QWidget &window, const char *name) {
  auto *child = window.findChild<Widget *>(QLatin1String(name));
  if (child == nullptr) {
    throw std::runtime_error(std::string("no widget named ") + name);
  }
  return child;
}

// The caption a control shows: its text without the "&" before its Alt+letter ("&&" shows "&").
inline QString Shown(const QString &text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) == QLatin1Char('&') && i + 1 < text.size()) {
      ++i;
    }
    shown += text.at(i);
  }
  return shown;
}

// The log lines of the progress window, without the direction marks around them.
inline QStringList LogLines(const QWidget &progress) {
  QString text = Child<QPlainTextEdit>(progress, "logView")->toPlainText();
  text.remove(QChar(0x2068)).remove(QChar(0x2069));
  return text.split(QLatin1Char('\n'));
}

// The store of what Lumora remembers that the windows under test use (Qt's test mode on Linux, a
// registry key of the test process's own on Windows: the user's real settings are never touched).
const PreferenceStore &TestPreferences();

// The services of windows under test: every box answered by `log`, the test store, and the
// system's removable drives at the program's pace.
inline WindowServices TestServices(PromptLog &log) {
  WindowServices services = StandardServices();
  services.prompts = log.Prompts();
  services.preferences = TestPreferences();
  return services;
}

// The three windows wired as at start-up, every box answered by `prompts`; `adjust` changes
// their services before they are made (e.g. scripted drives for the drive check).
struct Windows {
  explicit Windows(const std::function<void(WindowServices &)> &adjust = {}) {
    WindowServices services = TestServices(prompts);
    if (adjust) {
      adjust(services);
    }
    main = std::make_unique<MainWindow>(services);
    progress = new ProgressWindow(services, main.get());
    wizard = new ImportWizard(services, main.get());
    main->Attach(progress, wizard);
    wizard->Attach(progress);
  }
  PromptLog prompts;
  std::unique_ptr<MainWindow> main;
  ProgressWindow *progress;
  ImportWizard *wizard;
};

// Polls at every turn of the window's event loop and acts once when `ready` holds.
class OnceWhen {
public:
  OnceWhen(std::function<bool()> ready, std::function<void()> act) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this, ready, act] {
      if (!done && ready()) {
        done = true;
        act();
      }
    });
    timer_.start();
  }
  bool done = false;

private:
  QTimer timer_;
};

// Presses the button named `name` of `window` once it is shown and enabled (e.g. "Ok" of the
// modal progress window, which the test cannot reach while the window's loop blocks it).
class PressWhenReady {
public:
  PressWhenReady(QWidget *window, const char *name) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this, window, name] {
      auto *button = window->findChild<QPushButton *>(QLatin1String(name));
      if (window->isVisible() && button != nullptr && button->isVisible() && button->isEnabled()) {
        timer_.stop();
        button->click();
      }
    });
    timer_.start();
  }

private:
  QTimer timer_;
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

// The settings of the test store, opened for writing.
inline std::unique_ptr<QSettings> TestStore() {
  return TestPreferences().Open(PreferenceAccess::Write);
}

// Removes everything from the test store.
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
    WaitForScan();
    wizard().hide();
    ClearPreferences();
  }
  ImportWizard &wizard() { return *windows.wizard; }
  // Shows the wizard on `source` and waits until its scan has ended.
  void OpenAndScan(const std::string &source) {
    wizard().Prepare(source);
    wizard().show();
    WaitForScan();
  }
  void WaitForScan() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return !wizard().Scanning(); }));
  }
  template <typename Widget> Widget *Control(const char *name) {
    return Child<Widget>(wizard(), name);
  }
  Windows windows;
};

// A conversion job of `source` with a PDF book and a ZIP bundle.
inline ProgressJob BookAndZipRun(const std::string &source) {
  ConversionOptions options;
  options.SourceFolder = source;
  options.CreatePdf = true;
  options.CreateZip = true;
  return ConversionJob(options);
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

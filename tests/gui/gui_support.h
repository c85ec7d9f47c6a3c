// Shared pieces of the window tests: the application object they run in, the wired windows with
// recorded message boxes, and a helper that presses a button once a modal window shows it.
#pragma once

#include "app/lumora_application.h"
#include "ffolder/form_folder.h"
#include "main/form_main.h"
#include "report/form_report.h"

#include <QDialog>
#include <QPushButton>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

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

// Removes the wizard's preferences from the test store (test mode is on: the user's real
// settings are never touched).
inline void ClearPreferences() {
  QSettings settings(QStringLiteral("Lumora"), QStringLiteral("Lumora"));
  settings.clear();
  settings.sync();
}

} // namespace lumora::testing

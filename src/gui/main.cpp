// Start-up of the window program: the application object, the windows in their order (main
// window, progress window, import wizard), the maximized main window and the event loop.
// `lumora --screenshot FILE` instead saves a picture of the main window (for the documentation).
#include "app/lumora_application.h"
#include "app/window_services.h"
#include "main/main_window.h"
#include "progress/progress_window.h"
#include "wizard/import_wizard.h"

#include <QCommandLineParser>
#include <QTimer>

int main(int argc, char **argv) {
  lumora::LumoraApplication app(argc, argv);

  QCommandLineParser parser;
  QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                QStringLiteral("Save a picture of the main window and exit."),
                                QStringLiteral("file"));
  parser.addOption(screenshot);
  parser.addHelpOption();
  parser.process(app);

  const lumora::WindowServices services = lumora::StandardServices();
  lumora::MainWindow mainWindow(services);
  auto *progressWindow = new lumora::ProgressWindow(services, &mainWindow);
  auto *importWizard = new lumora::ImportWizard(services, &mainWindow);
  mainWindow.Attach(progressWindow, importWizard);
  importWizard->Attach(progressWindow);

  if (parser.isSet(screenshot)) {
    // The design size, so that the picture does not depend on the screen; taken once the event
    // loop has laid the window out.
    mainWindow.resize(1024, 747);
    mainWindow.show();
    int status = 1;
    QTimer::singleShot(0, &app, [&] {
      status = mainWindow.grab().save(parser.value(screenshot)) ? 0 : 1;
      app.quit();
    });
    app.exec();
    return status;
  }

  mainWindow.showMaximized();
  return app.exec();
}

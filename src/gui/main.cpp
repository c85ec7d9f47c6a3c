// Start-up of the window program: the application object, the windows in their order (main
// window, progress window, import wizard), the maximized main window and the event loop.
// `lumora --screenshot FILE` instead saves a picture of the main window (for the documentation).
#include "app/lumora_application.h"
#include "ffolder/form_folder.h"
#include "main/form_main.h"
#include "report/form_report.h"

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

  lumora::TForm1 form1;
  auto *formReport = new lumora::TFormReport(&form1);
  auto *formFolder = new lumora::TFormFolder(&form1);
  form1.Attach(formReport, formFolder);
  formFolder->Attach(formReport);

  if (parser.isSet(screenshot)) {
    // The design size, so that the picture does not depend on the screen.
    form1.resize(1024, 747);
    form1.show();
    QCoreApplication::processEvents();
    return form1.grab().save(parser.value(screenshot)) ? 0 : 1;
  }

  form1.showMaximized();
  return app.exec();
}

// Prints the addresses the main window's links open, one a line, as the program that runs this
// probe resolves them from its own location. The install check runs a copy placed beside the
// installed programs and one in the build folder.
#include "app/links.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  app.setOrganizationName(QStringLiteral("Lumora"));
  app.setApplicationName(QStringLiteral("Lumora"));
  for (const QUrl &url :
       {lumora::FirstVideoPageUrl(), lumora::SecondVideoPageUrl(), lumora::DonationPageUrl()}) {
    std::printf("%s\n", url.toLocalFile().toLocal8Bit().constData());
  }
  return 0;
}

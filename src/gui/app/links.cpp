// Help pages. An installed Lumora opens them where they were installed, in its data folder beside
// its program folder. Run from the build folder, there is no such folder: the pages are copied out
// of the resources into the per-user cache (a browser cannot read the resources) and opened there.
#include "app/links.h"

#include "app/resources.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

// LUMORA_DATA_FROM_BIN, the data folder relative to the program folder, comes from the build.

namespace lumora {

namespace {

// The file address of the help page `name`, written to the cache from the resources. An empty
// address when the cache cannot be written.
QUrl CachedHelpPage(const QString &name) {
  InitResources();
  // The cache location of the organisation and the application would be ".../Lumora/Lumora":
  // the pages go to one "Lumora" folder in the user's cache.
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                         QStringLiteral("/Lumora/help");
  if (!QDir().mkpath(folder)) {
    return {};
  }
  const QString target = folder + QLatin1Char('/') + name;
  QFile source(QStringLiteral(":/lumora/help/") + name);
  QFile out(target);
  // Rewritten every time, so that a newer Lumora never shows an older copy.
  if (!source.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    return {};
  }
  const QByteArray content = source.readAll();
  if (out.write(content) != content.size()) {
    return {};
  }
  return QUrl::fromLocalFile(target);
}

// The installed help page `name`: the file in the data folder beside the program's folder. Empty
// when there is none (a program run from its build folder).
QString InstalledHelpPage(const QString &name) {
  const QString folder =
      QCoreApplication::applicationDirPath() + QStringLiteral("/" LUMORA_DATA_FROM_BIN "/help/");
  const QFileInfo page(folder + name);
  return page.isFile() ? QDir::cleanPath(page.absoluteFilePath()) : QString();
}

QUrl HelpPage(const QString &name) {
  const QString installed = InstalledHelpPage(name);
  return installed.isEmpty() ? CachedHelpPage(name) : QUrl::fromLocalFile(installed);
}

} // namespace

QUrl FirstVideoPageUrl() {
  return HelpPage(QStringLiteral("conversion.html"));
}

QUrl SecondVideoPageUrl() {
  return HelpPage(QStringLiteral("import.html"));
}

QUrl DonationPageUrl() {
  return HelpPage(QStringLiteral("about.html"));
}

void OpenPage(const QUrl &url) {
  // The result is deliberately not checked: a page that cannot be opened is ignored.
  if (url.isValid()) {
    QDesktopServices::openUrl(url);
  }
}

} // namespace lumora

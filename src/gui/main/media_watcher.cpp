// The mount-table notifier behind the removable-media check of the main window.
#include "main/media_watcher.h"

#include "app/guarded.h"

#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <utility>

namespace lumora {

MediaWatcher::MediaWatcher(QObject *parent, const QString &mountInfoPath, std::string sysfsRoot)
    : QObject(parent),
      table_(QFile::encodeName(mountInfoPath).toStdString(), std::move(sysfsRoot)) {
  if (!table_.IsOpen()) {
    return;
  }
  known_ = ReadMounts(); // reading the table also arms the kernel's change flag
  notifier_ = new QSocketNotifier(table_.WatchHandle(), QSocketNotifier::Exception, this);
  connect(notifier_, &QSocketNotifier::activated, this, Guarded([this] { MountTableChanged(); }));
}

MediaWatcher::~MediaWatcher() {
  // The notifier must go before the table whose handle it watches.
  delete notifier_;
  notifier_ = nullptr;
}

std::set<int> MediaWatcher::ReadMounts() {
  // An unreadable table changes nothing.
  return table_.RemovableMounts().value_or(known_);
}

void MediaWatcher::MountTableChanged() {
  const std::set<int> current = ReadMounts();
  const bool added =
      std::any_of(current.begin(), current.end(), [this](int id) { return !known_.contains(id); });
  known_ = current;
  if (added) {
    emit MediaMounted();
  }
}

} // namespace lumora

// The Linux mount-table notifier behind the removable-media check of the main window.
#include "main/media_watcher.h"

#include "app/guarded.h"

#include <QSocketNotifier>

#ifndef _WIN32
#include "media/removable_drives_linux.h"

#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <string>
#include <utility>

namespace lumora {

std::set<int> RemovableMountIds(std::string_view mountinfo, const std::string &sysfsRoot) {
  std::set<int> ids;
#ifndef _WIN32
  for (const MountEntry &entry : ParseMountInfo(mountinfo)) {
    if (IsRemovableDevice(sysfsRoot, entry.major, entry.minor)) {
      ids.insert(entry.mountId);
    }
  }
#else
  (void)mountinfo;
  (void)sysfsRoot;
#endif
  return ids;
}

MediaWatcher::MediaWatcher(QObject *parent, const QString &mountInfoPath, std::string sysfsRoot)
    : QObject(parent), sysfsRoot_(std::move(sysfsRoot)) {
#ifndef _WIN32
  fd_ = ::open(mountInfoPath.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    return;
  }
  known_ = ReadMounts(); // reading the table also arms the kernel's change flag
  notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
  connect(notifier_, &QSocketNotifier::activated, this, Guarded([this] { MountTableChanged(); }));
#else
  (void)mountInfoPath;
#endif
}

MediaWatcher::~MediaWatcher() {
  // The notifier must go before the descriptor it watches.
  delete notifier_;
  notifier_ = nullptr;
#ifndef _WIN32
  if (fd_ >= 0) {
    ::close(fd_);
  }
#endif
}

std::set<int> MediaWatcher::ReadMounts() {
  std::string text;
#ifndef _WIN32
  if (::lseek(fd_, 0, SEEK_SET) < 0) {
    return known_;
  }
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else {
      return known_; // an unreadable table changes nothing
    }
  }
#endif
  return RemovableMountIds(text, sysfsRoot_);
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

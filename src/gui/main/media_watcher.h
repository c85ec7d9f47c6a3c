// Notices newly mounted media on Linux: the kernel flags /proc/self/mountinfo with an exceptional
// condition (POLLPRI) on every change of the mount table, and a new mount of a removable device
// among the changes is reported as one MediaMounted signal. Mounts of fixed disks (bind mounts of
// ordinary folders among them), unmounts and remounts are not reported.
#pragma once

#include "media/mount_table.h"

#include <QObject>
#include <QString>

#include <set>
#include <string>

class QSocketNotifier;

namespace lumora {

class MediaWatcher : public QObject {
  Q_OBJECT
public:
  explicit MediaWatcher(QObject *parent = nullptr,
                        const QString &mountInfoPath = QStringLiteral("/proc/self/mountinfo"),
                        std::string sysfsRoot = "/sys");
  ~MediaWatcher() override;
  MediaWatcher(const MediaWatcher &) = delete;
  MediaWatcher &operator=(const MediaWatcher &) = delete;

  // False when the mount table could not be opened (no notifications then).
  bool IsWatching() const { return notifier_ != nullptr; }

signals:
  void MediaMounted();

private:
  void MountTableChanged();
  std::set<int> ReadMounts();

  MountTable table_;
  QSocketNotifier *notifier_ = nullptr;
  std::set<int> known_;
};

} // namespace lumora

// Notices newly mounted media on Linux: the kernel flags /proc/self/mountinfo with an exceptional
// condition (POLLPRI) on every change of the mount table, and a new block-device mount among the
// changes is reported as one MediaMounted signal. Unmounts and remounts are not reported.
#pragma once

#include <QObject>
#include <QString>

#include <set>
#include <string_view>

class QSocketNotifier;

namespace lumora {

// The mount identifiers of the block-device mounts (source under /dev/, loop devices left out)
// in a mountinfo text.
std::set<int> DeviceMountIds(std::string_view mountinfo);

class MediaWatcher : public QObject {
  Q_OBJECT
public:
  explicit MediaWatcher(QObject *parent = nullptr,
                        const QString &mountInfoPath = QStringLiteral("/proc/self/mountinfo"));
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

  int fd_ = -1;
  QSocketNotifier *notifier_ = nullptr;
  std::set<int> known_;
};

} // namespace lumora

// The drive check: its timers, its attempts and what it says at the end.
#include "main/drive_check.h"

#include "app/guarded.h"
#include "main/autoplay_query.h"
#include "main/media_watcher.h"

#include <QTimer>
#include <QWidget>

#include <utility>

namespace lumora {

DriveCheck::DriveCheck(DriveCheckSetup setup, QWidget *window)
    : QObject(window), setup_(std::move(setup)), window_(window), armTimer_(new QTimer(this)),
      attemptTimer_(new QTimer(this)) {
  armTimer_->setObjectName(QStringLiteral("driveCheckArmTimer"));
  armTimer_->setInterval(100);
  armTimer_->setSingleShot(true);
  attemptTimer_->setSingleShot(true);
  connect(armTimer_, &QTimer::timeout, this, Guarded([this] { Begin(); }));
  connect(attemptTimer_, &QTimer::timeout, this, Guarded([this] { Attempt(); }));
  autoPlayMessageId_ = RegisterAutoPlayMessage();
  if (autoPlayMessageId_ == 0) {
    WatchMounts();
  }
}

void DriveCheck::WatchMounts() {
  // No AutoPlay query (Linux): a new mount in the mount table is the notification.
  auto *watcher = new MediaWatcher(this);
  connect(watcher, &MediaWatcher::MediaMounted, this, Guarded([this] { MediaMounted(); }));
}

bool DriveCheck::AnswerAutoPlayQuery(const QByteArray &eventType, void *message, qintptr *result) {
  if (!IsAutoPlayQuery(eventType, message, autoPlayMessageId_)) {
    return false;
  }
  // The shell asks only the foreground window, so no test of the window's state is needed.
  *result = 1; // cancels AutoPlay
  Arm();
  return true;
}

void DriveCheck::MediaMounted() {
  // Only the window in front answers a new card, as the shell asks only the foreground window;
  // another window of Lumora in front, or a minimized Lumora, leaves it alone.
  if (window_->isActiveWindow() && !window_->isMinimized()) {
    Arm();
  }
}

void DriveCheck::Arm() {
  // A notification during a check is answered by one more check once this one has ended.
  if (running_) {
    queued_ = true;
    return;
  }
  armTimer_->start();
}

void DriveCheck::Begin() {
  running_ = true;
  attempts_ = 0;
  emit Started();
  Attempt();
}

void DriveCheck::Attempt() {
  std::vector<std::string> drives;
  try {
    drives = setup_.drives->ListDrives();
  } catch (...) {
    Finish({});
    throw; // to the application's error box, with the window usable again
  }
  ++attempts_;
  if (drives.empty() && attempts_ < setup_.attempts) {
    emit StillWaiting();
    attemptTimer_->start(setup_.pauseMs);
    return;
  }
  Finish(drives);
}

void DriveCheck::Finish(const std::vector<std::string> &drives) {
  running_ = false;
  emit Ended();
  if (drives.size() > 1) {
    emit SeveralDevices();
  } else if (drives.size() == 1) {
    emit CardReady(drives.front());
  } // nothing ready within the attempts: the check ends silently
  if (queued_) {
    queued_ = false;
    armTimer_->start();
  }
}

} // namespace lumora

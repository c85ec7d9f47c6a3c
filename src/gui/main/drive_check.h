// The check for a newly inserted card. A media notification arms it: the shell's AutoPlay query on
// Windows (the window passes its native events on to AnswerAutoPlayQuery), a new mount of a
// removable device elsewhere (MediaWatcher), or the window's "Re-check drives" button. Shortly
// after, it lists the ready removable drives, again after a pause while none is ready yet, and
// then says what the last attempt found: one card, several devices or nothing. A notification
// during a check is answered by one more check once it has ended.
#pragma once

#include "app/window_services.h"

#include <QObject>

#include <string>
#include <vector>

class QByteArray;
class QTimer;
class QWidget;

namespace lumora {

class DriveCheck : public QObject {
  Q_OBJECT
public:
  // Checks for `window`, which is its parent: a new mount counts only while that window is in
  // front and not minimized, as the shell asks only the foreground window.
  DriveCheck(DriveCheckSetup setup, QWidget *window);

  // A media notification: a check starts shortly, or once more after the one that runs.
  void Arm();
  bool Running() const { return running_; }
  bool Queued() const { return queued_; }

  // For the window's nativeEvent: answers the shell's AutoPlay query (cancelling AutoPlay) and
  // arms a check; false for every other event.
  bool AnswerAutoPlayQuery(const QByteArray &eventType, void *message, qintptr *result);
  // The identifier of the shell's "QueryCancelAutoPlay" message (0 where there is none).
  quint16 AutoPlayMessageId() const { return autoPlayMessageId_; }

signals:
  // The first attempt follows at once.
  void Started();
  // An attempt found no ready drive; the next follows after the pause.
  void StillWaiting();
  // The check is over; what it found follows (CardReady, SeveralDevices, or nothing at all).
  void Ended();
  void CardReady(const std::string &root);
  void SeveralDevices();

private:
  void WatchMounts();
  void MediaMounted();
  void Begin();
  void Attempt();
  void Finish(const std::vector<std::string> &drives);

  DriveCheckSetup setup_;
  QWidget *window_;
  QTimer *armTimer_;     // the short delay between a notification and its check
  QTimer *attemptTimer_; // the pause between two attempts of a check
  quint16 autoPlayMessageId_ = 0;
  bool running_ = false;
  bool queued_ = false;
  int attempts_ = 0;
};

} // namespace lumora

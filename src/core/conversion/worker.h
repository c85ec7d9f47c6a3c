// One background thread that runs posted tasks in order. The conversion run keeps its workers
// for the whole run; each works on the picture workspace of its slot (picture_pipeline.h).
#pragma once

#include "common/progress_log.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace lumora {

class Worker {
public:
  Worker();
  ~Worker(); // finishes the queued tasks, then joins
  Worker(const Worker &) = delete;
  Worker &operator=(const Worker &) = delete;

  // Queues the task; the future carries its completion or its exception.
  std::future<void> Post(std::function<void()> task);

private:
  void Loop();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

// Waits for background work and watches the cancel flag (read at least every 25 ms). True when
// the work is done (its result or failure is then
// ready in `done`); false when a cancel was requested while `mayGiveUp` said the work may be
// left (it may never end), which takes no longer than one wait however long the work would.
bool AwaitUnlessCancelled(std::future<void> &done, ProgressLog &log,
                          const std::function<bool()> &mayGiveUp);

} // namespace lumora

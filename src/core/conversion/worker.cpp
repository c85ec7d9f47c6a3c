// Background task thread (see the header).
#include "conversion/worker.h"

#include <chrono>

namespace lumora {

Worker::Worker() : thread_([this] { Loop(); }) {}

Worker::~Worker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

std::future<void> Worker::Post(std::function<void()> task) {
  std::packaged_task<void()> packaged(std::move(task));
  std::future<void> done = packaged.get_future();
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(packaged));
  }
  wake_.notify_one();
  return done;
}

void Worker::Loop() {
  while (true) {
    std::packaged_task<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) {
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task(); // an exception is stored in the task's future
  }
}

bool AwaitUnlessCancelled(std::future<void> &done, ProgressLog &log,
                          const std::function<bool()> &mayGiveUp) {
  while (done.wait_for(std::chrono::milliseconds(25)) != std::future_status::ready) {
    // Work that finished while the cancel was read counts as done: the cancel then comes too
    // late for it, as for any picture already in its turn.
    if (log.CancelRequested() && mayGiveUp() &&
        done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      return false;
    }
  }
  return true;
}

} // namespace lumora

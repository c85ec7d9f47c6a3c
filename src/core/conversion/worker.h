// One background thread that runs posted tasks in order. The conversion run keeps its workers
// for the whole run, so that per-thread buffers of the codecs and the resampler are reused.
#pragma once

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

} // namespace lumora

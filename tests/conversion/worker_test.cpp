// Waiting on background work: the cancel flag is read while it goes on, and a cancel is seen even
// while the work never ends.
#include "conversion/worker.h"

#include "support/memory_log.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

using testing::MemoryLog;

TEST(AwaitUnlessCancelled, ACancelEndsTheWaitOnWorkThatNeverFinishes) {
  std::promise<void> never; // like a read that hangs
  std::future<void> done = never.get_future();
  MemoryLog log;
  log.onCancelCheck = [](MemoryLog &l) {
    if (l.CancelChecks() == 3) {
      l.RequestCancel();
    }
  };
  EXPECT_FALSE(AwaitUnlessCancelled(done, log, [] { return true; }));
  EXPECT_EQ(log.CancelChecks(), 3);
}

// Work that may not be left (a picture whose source is read, which only computes from then on)
// is waited for to its end despite the cancel.
TEST(AwaitUnlessCancelled, WorkThatMayNotBeLeftIsWaitedForDespiteACancel) {
  std::promise<void> work;
  std::future<void> done = work.get_future();
  MemoryLog log;
  log.onCancelCheck = [&](MemoryLog &l) {
    if (l.CancelChecks() == 2) {
      l.RequestCancel();
    }
    if (l.CancelChecks() == 4) {
      work.set_value();
    }
  };
  EXPECT_TRUE(AwaitUnlessCancelled(done, log, [] { return false; }));
  EXPECT_EQ(log.CancelChecks(), 4);
}

TEST(AwaitUnlessCancelled, WorkDoneBeforeTheCancelIsSeenCountsAsDone) {
  std::promise<void> work;
  std::future<void> done = work.get_future();
  MemoryLog log;
  log.onCancelCheck = [&](MemoryLog &l) {
    if (l.CancelChecks() == 2) {
      work.set_exception(std::make_exception_ptr(std::runtime_error("failed")));
      l.RequestCancel();
    }
  };
  EXPECT_TRUE(AwaitUnlessCancelled(done, log, [] { return true; }));
  EXPECT_THROW(done.get(), std::runtime_error); // the work's own outcome stays for the caller
}

TEST(AwaitUnlessCancelled, WorkOnAWorkerIsAwaited) {
  Worker worker;
  int value = 0;
  std::future<void> done = worker.Post([&] { value = 7; });
  MemoryLog log;
  EXPECT_TRUE(AwaitUnlessCancelled(done, log, [] { return true; }));
  done.get();
  EXPECT_EQ(value, 7);
}

} // namespace
} // namespace lumora

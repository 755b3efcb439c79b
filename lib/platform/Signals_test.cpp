#include "platform/Signals.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Events the handler has seen, waited for with a bound.
class Events {
 public:
  void Add(platform::ConsoleEvent event) {
    std::lock_guard<std::mutex> lock(lock_);
    seen_.push_back(event);
    changed_.notify_all();
  }
  std::vector<platform::ConsoleEvent> WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_.size() >= count; });
    return seen_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<platform::ConsoleEvent> seen_;
};

TEST(ConsoleEvents, SignalsReachTheHandlerThread) {
  Events events;
  ASSERT_TRUE(platform::StartConsoleEventThread(
      [&](platform::ConsoleEvent event) { events.Add(event); }));
  EXPECT_FALSE(platform::StartConsoleEventThread([](platform::ConsoleEvent) {}));
  ASSERT_TRUE(platform::SendConsoleEvent(platform::ConsoleEvent::CtrlC));
  ASSERT_EQ(events.WaitFor(1).size(), 1u);
  ASSERT_TRUE(platform::SendConsoleEvent(platform::ConsoleEvent::Close));
  const std::vector<platform::ConsoleEvent> seen = events.WaitFor(2);
  platform::StopConsoleEventThread();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(static_cast<uint32_t>(seen[0]), 0u);
  EXPECT_EQ(static_cast<uint32_t>(seen[1]), 2u);

  // Stopped, it can start again; stopping twice does nothing.
  platform::StopConsoleEventThread();
  ASSERT_TRUE(platform::StartConsoleEventThread([](platform::ConsoleEvent) {}));
  platform::StopConsoleEventThread();
}

// The program stops the thread as it ends: an event that comes then (SIGTERM from a shutdown)
// must not end the process by the system's default, which would replace its exit code.
TEST(ConsoleEvents, AnEventAfterTheStopDoesNotEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::StartConsoleEventThread([](platform::ConsoleEvent) {});
        platform::StopConsoleEventThread();
        platform::SendConsoleEvent(platform::ConsoleEvent::Close);
        platform::SendConsoleEvent(platform::ConsoleEvent::CtrlC);
        std::exit(42);
      },
      testing::ExitedWithCode(42), "");
}

}  // namespace

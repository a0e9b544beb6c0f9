/*
 * Checks the process-wide log from outside: which listeners hear a message, what removing one
 * guarantees, which error is remembered as the first, and what reaches the terminal and the file.
 * The fixture resets the log before and after each test, because its state outlives a test. The
 * threaded tests coordinate through a mutex and a condition variable, and the test thread's own
 * waits on them end after 30 seconds, so a missing message fails the test instead of hanging it.
 */
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "engine_fixture.h"

namespace quillmar {
namespace {

using ::testing::HasSubstr;

class LogTest : public ::testing::Test {
 protected:
  LogTest() {
    Log::ResetForTests();
    Log::SetEcho(false);
  }
  ~LogTest() override {
    Log::ResetForTests();
    Log::SetEcho(true);
  }
};

TEST_F(LogTest, ListenersHearEveryThreadAndTheFirstErrorIsKept) {
  std::mutex mutex;
  std::condition_variable all_heard;
  std::map<std::string, int> heard;  // text -> count
  int total = 0;
  const LogListenerId id = Log::AddListener([&](const LogMessage& message) {
    // The mutex guards the counts, which change as messages from four threads arrive and are read
    // by the test thread.
    std::lock_guard lock(mutex);
    ++heard[message.text];
    ++total;
    all_heard.notify_all();
  });
  constexpr int kThreads = 4;
  constexpr int kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        Log::Info("thread " + std::to_string(t) + " message " + std::to_string(i));
      }
      if (t == 2) Log::Error("thread 2 failed");
    });
  }
  for (auto& thread : threads) thread.join();
  {
    std::unique_lock lock(mutex);
    // Expects 4 x 200 messages plus the one error from thread 2, 801 in all. Waiting on the count
    // leaves room for delivery that ends after the threads have been joined.
    ASSERT_TRUE(all_heard.wait_for(lock, std::chrono::seconds(30),
                                   [&] { return total == kThreads * kEach + 1; }));
    EXPECT_EQ(heard["thread 3 message 199"], 1);
  }
  Log::RemoveListener(id);
  ASSERT_TRUE(Log::FirstError());
  EXPECT_EQ(Log::FirstError()->text, "thread 2 failed");
  EXPECT_EQ(Log::FirstError()->type, LogType::Error);
  EXPECT_FALSE(Log::FirstError()->stack_trace.empty());

  Log::Exception(std::runtime_error("later"));
  EXPECT_EQ(Log::FirstError()->text, "thread 2 failed");  // later ones do not replace it
  Log::ClearFirstError();
  Log::Assertion("Assertion failed in GeometryUpdater");
  EXPECT_EQ(Log::FirstError()->type, LogType::Assertion);
}

// Whether the thread `tid` of this process sleeps (blocked on a lock or a
// wait), as the kernel reports it.
bool ThreadSleeps(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The line reads like "1234 (name) S ...". The name may itself hold spaces or parentheses, so
  // the search is for the last ')', and the state letter stands two characters after it. If the
  // thread has ended and the file cannot be read, text is empty and the answer is false.
  const std::size_t name_end = text.rfind(')');
  return name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'S';
}

TEST_F(LogTest, RemovingAListenerWaitsForItsCallsAndStopsThem) {
  std::mutex mutex;
  std::condition_variable changed;
  bool inside = false, release = false;
  std::atomic<int> calls{0};
  const LogListenerId id = Log::AddListener([&](const LogMessage&) {
    std::unique_lock lock(mutex);
    inside = true;
    changed.notify_all();
    // Keeps the call running until the test sets release. The wait gives up the mutex, so the test
    // can take it to see inside and later to set release.
    changed.wait(lock, [&] { return release; });
    ++calls;
  });
  std::thread logger([] { Log::Info("held"); });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return inside; }));
  }
  std::atomic<pid_t> remover_tid{0};
  std::atomic<bool> returned{false};
  int calls_at_return = -1;
  std::thread remover([&] {
    remover_tid = gettid();
    Log::RemoveListener(id);
    // Copied the moment removal returns: 1 if it waited for the held call, 0 if it came back while
    // the call was still held.
    calls_at_return = calls;
    returned = true;
  });
  // The held call is let go once the remover sleeps waiting for it, or once
  // the removal has returned without waiting.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!returned && std::chrono::steady_clock::now() < deadline) {
    const pid_t tid = remover_tid;
    // A tid of 0 means that the remover has not stored its id yet.
    if (tid != 0 && ThreadSleeps(tid)) break;
    std::this_thread::yield();
  }
  {
    std::lock_guard lock(mutex);
    release = true;
    changed.notify_all();
  }
  remover.join();
  logger.join();
  EXPECT_EQ(calls_at_return, 1) << "removal returns only after the running call has finished";
  Log::Info("not heard");
  EXPECT_EQ(calls, 1);
}

TEST_F(LogTest, AListenerThatLogsDoesNotHearItself) {
  int calls = 0;
  const LogListenerId id = Log::AddListener([&](const LogMessage& message) {
    ++calls;
    // If the log passed a listener the messages from its own callback, this line would call it
    // again and the count would go past 1.
    Log::Warning("echo of " + message.text);
  });
  Log::Info("hello");
  EXPECT_EQ(calls, 1);
  Log::RemoveListener(id);
}

TEST_F(LogTest, WritesTheFileInTheDataDirectoryWithTraces) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("quillmar-log-test-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // No sound is wanted here: keep OpenAL Soft from starting the sound
  // server's client threads, whose locks ThreadSanitizer cannot see into.
  ::setenv("ALSOFT_DRIVERS", "null", 1);
  {
    EngineOptions options;
    options.data_dir = dir / "data";
    options.audio.output = AudioOutput::Null;
    Engine engine(options);
    Log::Info("plain message");
    Log::Error("bad thing");
  }  // the engine closes the file
  std::ifstream in(dir / "data" / std::string(kLogFileName));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_THAT(text.str(), HasSubstr("[Log] plain message\n"));
  EXPECT_THAT(text.str(), HasSubstr("[Error] bad thing\n    at "));
  std::filesystem::remove_all(dir);
}

// A player without a sound card reads one line about it; whoever looks into
// it finds the trace in the file.
TEST_F(LogTest, AWarningIsOneLineOnTheTerminalAndKeepsItsTraceInTheFile) {
  const auto dir = std::filesystem::temp_directory_path() / ("quillmar-warning-test-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  // The directory was removed just above, so OpenFile has to create it; the freopen below relies
  // on that.
  ASSERT_TRUE(Log::OpenFile(dir / "log.txt"));
  const std::filesystem::path terminal = dir / "stderr.txt";
  std::fflush(stderr);
  // Keeps the real stderr open under a second descriptor, so that dup2 can put it back once the
  // messages are written.
  const int saved = ::dup(2);
  ASSERT_TRUE(std::freopen(terminal.c_str(), "w", stderr));
  Log::SetEcho(true);
  Log::Warning("no sound device");
  Log::Error("a real fault");
  Log::Flush();
  Log::SetEcho(false);
  // Text still buffered here would otherwise go to the restored stderr and be missing from
  // stderr.txt.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);

  const auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const std::string shown = read(terminal);
  EXPECT_THAT(shown, HasSubstr("[Warning] no sound device\n"));
  EXPECT_THAT(shown, ::testing::Not(HasSubstr("[Warning] no sound device\n    at ")));
  EXPECT_THAT(shown, HasSubstr("[Error] a real fault\n    at ")) << "an error keeps its trace everywhere";
  Log::CloseFile();
  EXPECT_THAT(read(dir / "log.txt"), HasSubstr("[Warning] no sound device\n    at "));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quillmar

// The event log: one whole JSON line per event, flushed as it is written,
// from any thread, with the errors of the log among them.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/event_log.h"
#include "engine/log.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;

class EventLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::ResetForTests();
    Log::SetEcho(false);
    path_ = fs::path(::testing::TempDir()) / ("events_" + std::to_string(getpid()) + ".jsonl");
    std::string error;
    ASSERT_TRUE(EventLog::Open(path_, &error)) << error;
  }
  void TearDown() override {
    EventLog::Close();
    Log::ResetForTests();
    Log::SetEcho(true);
    fs::remove(path_);
  }

  // The lines written so far, read while the log is still open: each one is
  // in the file as soon as it is written.
  std::vector<Json> Lines() const {
    std::vector<Json> lines;
    std::ifstream in(path_);
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
    return lines;
  }

  fs::path path_;
};

TEST_F(EventLogTest, AnEventIsOneLineWithTheFrameTheTimeItsNameAndItsFieldsInOrder) {
  // No sound is wanted: keep OpenAL Soft from starting the sound server's
  // client threads, whose locks ThreadSanitizer cannot see into.
  ::setenv("ALSOFT_DRIVERS", "null", 1);
  EngineOptions options;
  options.audio.output = AudioOutput::Null;
  Engine engine(options);
  engine.RunFrame(SecondsToTicks(0.25));
  engine.RunFrame(SecondsToTicks(0.25));
  EventLog::Write("run_resumed", {{"speed", 4.0}, {"cycle", 7}});
  EventLog::Write("run_paused");
  // Text from a file name or a message need not be UTF-8.
  EventLog::Write("level_opened", {{"file", std::string("caf\xe9.jsl")}});

  const std::vector<Json> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].dump(), R"({"frame":2,"time":0.5,"event":"run_resumed","speed":4.0,"cycle":7})");
  EXPECT_EQ(lines[1].dump(), R"({"frame":2,"time":0.5,"event":"run_paused"})");
  EXPECT_EQ(lines[2]["file"], "caf\xef\xbf\xbd.jsl");
}

TEST_F(EventLogTest, EventsAndErrorsFromOtherThreadsArriveWhole) {
  constexpr int kThreads = 4, kEach = 100;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) EventLog::Write("tick", {{"thread", t}, {"i", i}});
      Log::Error("thread " + std::to_string(t) + " failed");
      Log::Warning("a warning is no error");
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::map<int, int> next;  // thread -> the next i expected
  std::vector<std::string> errors;
  for (const Json& line : Lines()) {
    if (line["event"] == "error") {
      EXPECT_EQ(line["type"], "Error");
      errors.push_back(line["text"]);
      continue;
    }
    const int t = line["thread"];
    EXPECT_EQ(line["i"], next[t]++) << "in order within a thread";
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kEach);
  EXPECT_EQ(errors.size(), static_cast<size_t>(kThreads));
}

TEST_F(EventLogTest, AClosedLogWritesNothingAndAFileThatCannotBeWrittenIsRefusedWithItsReason) {
  EventLog::Close();
  EventLog::Write("run_started");
  Log::Error("not an event any more");
  EXPECT_TRUE(Lines().empty());
  EXPECT_FALSE(EventLog::is_open());

  std::string error;
  const fs::path nowhere = path_.parent_path() / "no such folder" / "events.jsonl";
  EXPECT_FALSE(EventLog::Open(nowhere, &error));
  EXPECT_NE(error.find(nowhere.string()), std::string::npos) << error;
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  EXPECT_FALSE(EventLog::is_open());
}

}  // namespace
}  // namespace quillmar

/*
 * Gives engine tests a shared base that builds an engine on demand, steps it by fixed frames and
 * records what is logged. The constructor resets the process-wide log and adds a listener before
 * an engine exists, so start-up messages are recorded too. Tests advance time through RunFrames
 * and then read Messages() or Errors().
 */
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"

namespace quillmar::testing {

inline std::filesystem::path TestData() {
  const char* root = std::getenv("QUILLMAR_TEST_DATA");
  return std::filesystem::path(root ? root : "tests/data") / "engine";
}

// Vectors equal to within 1e-4.
MATCHER_P(Near, expected, "") { return glm::length(arg - expected) < 1e-4f; }

inline constexpr Ticks kFrame = 100'000'000;  // 0.1 s: easy sums

// A headless engine on the engine's test data, with the log kept quiet and
// every message collected.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    Log::ResetForTests();
    Log::SetEcho(false);
    listener_ = Log::AddListener([this](const LogMessage& message) {
      std::lock_guard lock(messages_mutex_);
      messages_.push_back(message);
    });
  }
  ~EngineTest() override {
    // The engine goes first, while the listener and messages_ still exist, so that whatever it
    // logs on shutdown is recorded. Left to member destruction, it would outlive both.
    engine_.reset();
    Log::RemoveListener(listener_);
    Log::ResetForTests();
    Log::SetEcho(true);
  }

  Engine& engine() {
    // Built on first use, not in the constructor, where the virtual call would not reach a derived
    // class's Options().
    if (!engine_) engine_ = std::make_unique<Engine>(Options());
    return *engine_;
  }
  virtual EngineOptions Options() {
    EngineOptions options;
    options.data_root = TestData();
    options.audio.output = AudioOutput::Null;
    return options;
  }
  void RunFrames(int count, Ticks duration = kFrame) {
    for (int i = 0; i < count; ++i) engine().RunFrame(duration);
  }
  std::vector<LogMessage> Messages() {
    std::lock_guard lock(messages_mutex_);
    return messages_;
  }
  std::vector<std::string> Errors() {
    std::vector<std::string> errors;
    for (const LogMessage& message : Messages()) {
      if (message.type != LogType::Log && message.type != LogType::Warning) errors.push_back(message.text);
    }
    return errors;
  }

  std::unique_ptr<Engine> engine_;

 private:
  LogListenerId listener_ = 0;
  std::mutex messages_mutex_;
  std::vector<LogMessage> messages_;
};

}  // namespace quillmar::testing

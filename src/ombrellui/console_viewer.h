#pragma once

// ConsoleViewer: turns a library dialog panel into a scrolling view of the
// program's log. Messages of any thread are queued by the log listener (at
// most kQueueCap waiting; the oldest of a flood are dropped and counted)
// and shown in order by the viewer's update on the main thread, never in
// the middle of a log call: each one a row copied from the panel's row
// template under its child "Viewport", with the icon of its type (child
// "Image") and its text (child "Text"), every second row without its
// background. The newest rows stay in view: never more rows than fit.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/component_types.h"
#include "engine/log.h"
#include "engine/ref.h"
#include "engine/render/texture.h"
#include "engine/scene_component.h"

namespace quillmar {

class ConsoleViewer : public SceneComponent {
 public:
  static constexpr std::size_t kQueueCap = 256;

  ConsoleViewer() = default;
  ConsoleViewer(const ConsoleViewer& other);
  ~ConsoleViewer() override;

  // --- Fields
  std::shared_ptr<const Texture> logSprite, warningSprite, errorSprite;
  SceneNode* rowTemplate = nullptr;  // a rectangle child of the panel (scene data)
  std::vector<Ref<SceneNode>> items;  // shown rows, oldest first
  int32_t total_entries = 0;
  static std::thread::id main_thread;

  // Queues a message of any thread for the next update.
  void HandleLogThreaded(const std::string& logString, const std::string& stackTrace, LogType type);
  // Shows one message now (main thread).
  void HandleLog(const std::string& logString, const std::string& stackTrace, LogType type);
  // Messages a flood pushed out of the queue before they were shown.
  uint64_t dropped_messages() const;

 protected:
  void OnCreate() override;
  void Update() override;
  void OnDestroy() override;

 private:
  struct Queue {
    std::mutex mutex;
    std::deque<LogMessage> waiting;
    uint64_t dropped = 0;
    void Push(LogMessage message);
  };
  void ShowRow(const std::string& text, LogType type);
  void Fail(const std::string& problem);

  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
  LogListenerId listener_ = 0;
  bool broken_ = false;
};

void RegisterConsoleViewer(ComponentTypes& types);

}  // namespace quillmar

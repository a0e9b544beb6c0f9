#pragma once

// The panel that publishes a custom level to the level server's Workshop,
// or takes it off again. Page 1 says whether the level may be published
// (solved, with a real title and an author) and offers Publish or Remove;
// page 2 shows "Uploading…" and then the server's answer.

#include <memory>

#include "engine/scene_component.h"
#include "levels/records.h"

namespace quillmar {

class LevelSharing : public SceneComponent {
 public:
  static constexpr const char* kUploading = "Uploading…";
  static constexpr const char* kDone = "✓";
  static constexpr float kDoneScale = 2.5f;

  // Set by whoever opens the panel.
  std::shared_ptr<LevelFile> level_file;

  void PublishOnWorkshop();
  // Uploads the level without blocks: the server then drops it.
  void RemoveFromWorkshop();
  void CloseDialog();
  void ShowPage(int page);

 protected:
  void Start() override;

 private:
  void Upload(std::shared_ptr<LevelFile> level, bool removing);
};

}  // namespace quillmar

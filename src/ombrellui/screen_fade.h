#pragma once

// A fade of the whole view to a colour, drawn by every camera of the rig as
// a big quad after its transparent objects. A fade to a fully transparent
// colour ends by itself; a fade to an opaque colour stays drawn.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/callback_list.h"
#include "grid/math.h"
#include "ombrellui/timed.h"

namespace quillmar {

class Camera;
struct CommandList;
class Material;
class Mesh;

class ManualScreenFade {
 public:
  // `material` is a copy of the fade material, or none where nothing can be
  // drawn (no renderer); the colour is followed all the same.
  explicit ManualScreenFade(std::shared_ptr<Material> material = nullptr, std::shared_ptr<const Mesh> quad = nullptr);
  ~ManualScreenFade();
  ManualScreenFade(const ManualScreenFade&) = delete;
  ManualScreenFade& operator=(const ManualScreenFade&) = delete;

  std::shared_ptr<Material> screen_fade_material;
  Timed::Time screen_fade_start_time;
  float screen_fade_delay = 0;
  Color screen_fade_src_color{0, 0, 0, 0};
  Color screen_fade_target_color{0, 0, 0, 0};
  std::vector<Camera*> screen_fade_cameras;  // empty when no fade runs
  std::shared_ptr<CommandList> screen_fade_cmdbuf;
  int64_t last_frame_count = -1;

  void FadeToColor(const std::vector<Camera*>& cameras, Color color, float time);
  // Before each camera culls: at most once per rendered frame, moves the
  // colour on and puts the quad's draw on the fade's cameras.
  void _FadingPreCull(Camera& camera);

  Color current_color() const { return current_color_; }
  bool running() const { return !screen_fade_cameras.empty(); }

 private:
  void SetColor(Color color);
  void Unregister();
  void RemoveCommands();

  Color current_color_{0, 0, 0, 0};
  std::shared_ptr<const Mesh> quad_;
  std::vector<std::pair<Camera*, CallbackId>> registered_;
};

}  // namespace quillmar

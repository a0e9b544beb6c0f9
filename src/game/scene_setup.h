#pragma once

// Opening a level in the World and saving what the player made back to its
// file. A level opens in three steps: its models and files become the
// World's statics, its sky's scene is loaded at the end of the frame, and at
// the next frame the World is built, placed in front of the player, with the
// grip gesture and the editing tool box (or the level editor).

#include <memory>

#include "game/play_level.h"
#include "grid/math.h"
#include "levels/records.h"
#include "sim/model.h"

namespace quillmar {

class SceneSetup {
 public:
  // Metres per cell of the factory when a level opens.
  static constexpr float kWorldScale = 0.1f;
  // Metres above the floor the level's centre stands when a level opens.
  static constexpr float kCentreHeight = 1.0f;

  // Opens a decoded level; the level open before keeps its pending edits.
  static void LoadLevel(PlayLevel level, bool level_editor);
  // Opens slot `sol_num` of `level_file` (its base model: `model_base`
  // when given, else decoded from the file; a level without blocks opens
  // on the starting floor). Decoding comes first: a level or solution that
  // cannot be decoded is logged with its name, and the level open stays,
  // nothing saved. False then.
  static bool LoadLevel(std::shared_ptr<LevelFile> level_file, int sol_num, std::shared_ptr<Model> model_base,
                        bool level_editor);
  // Where the World's node goes so that the level's centre is
  // kCentreHeight above the floor at the origin, given the node's current
  // placement.
  static Vec3 InitialLocationOfCenter(const Model& model_base);
  // Writes the edited model into its file: the level's in the level editor
  // (solved marks removed unless the solutions remain valid), else the
  // solution's (its cycles cleared unless they remain valid). False when
  // the file could not be written (logged); nothing open is nothing to save.
  static bool SaveSingleModel(bool solutions_remain_valid);
};

}  // namespace quillmar

#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/model.h"

namespace quillmar {

// A level: a custom level file (".jlv"), an element of the store, the body
// of an upload.
class LevelFile : public Model::ILevel {
 public:
  static constexpr const char* VERSION = "1.2.0q";
  static constexpr const char* CATEGORY_WORKSHOP = "Workshop";
  static constexpr const char* CATEGORY_CUSTOM = "Custom";
  // The most blocks a level from the store may decode to, box fills
  // included; the level server accepts no more. A level is built by hand
  // in VR: a few hundred blocks.
  static constexpr size_t kMaxBlocks = 16384;
  // The longest title and author the level server takes, in characters
  // (code points): the editor's fields stop there.
  static constexpr size_t kMaxTitleChars = 64;
  static constexpr size_t kMaxAuthorChars = 40;

  int MinInputSteps() const override { return min_input_steps; }
  void SetMinInputSteps(int value) override { min_input_steps = value; }
  std::span<const int32_t> Blocks() const override { return blocks; }
  void SetBlocks(std::vector<int32_t> value) override { blocks = std::move(value); }

  // Removed from the store, or nothing in it.
  bool IsEmpty() const { return blocks.empty(); }
  bool IsCustom() const { return category == CATEGORY_CUSTOM; }

  std::string codename;
  std::string ident;
  std::string title;
  std::string author;
  std::string category;
  std::string version;
  std::string achievement;
  float title_sort = 0;
  float cat_sort = 0;
  int min_input_steps = 0;
  std::string background;
  int hidden_blocks = 0;
  std::vector<int32_t> blocks;

  // Kept in memory only: the statistics the server sent for this level.
  std::string score_stats;
};

// The player's blocks in one solution slot (".jsl").
class SolutionFile : public Model::ILevel {
 public:
  int MinInputSteps() const override { return min_input_steps; }
  void SetMinInputSteps(int value) override { min_input_steps = value; }
  std::span<const int32_t> Blocks() const override { return blocks; }
  void SetBlocks(std::vector<int32_t> value) override { blocks = std::move(value); }

  int BlockCount() const { return static_cast<int>(blocks.size() / 4); }

  int min_input_steps = 0;
  int solved_cycles = 0;
  std::vector<int32_t> blocks;

  // Kept in memory only: the slot this solution is loaded from and saved to.
  std::string source_file;
};

// The device's own settings ("Local.jsl").
struct LocalSettings {
  std::string machine_ident;
  std::string user_name;
  float effects_volume = 1.0f;
  float music_volume = 0.7f;
  float passthrough_volume = 0.0f;
  // Comfort settings (files written before them read with these defaults).
  bool left_handed = false;          // the tool boxes' tools laid out for the left hand
  float seated_height_offset = 0.0f;  // metres the factory and the panels stand higher in the room
  std::string pointer_smoothing = "off";  // "off", "low" or "high": the hands' pointing steadied
  bool large_text = false;           // every panel's text larger
};

// Every store level, of all categories but the custom one ("Levels.jlv",
// and the built-in level set). Levels are shared with whoever plays them, so
// a score that arrives later reaches the record the picker shows.
struct LevelStore {
  std::string version;
  // Revisions are the server's; it counts every change it ever made, so a
  // 32-bit number is not enough.
  int64_t latest_revision = 0;
  std::vector<std::shared_ptr<LevelFile>> levels;
};

// The server's answer to a store update.
struct StoreUpdate {
  int64_t revision = 0;
  std::vector<std::shared_ptr<LevelFile>> mod_levels;
  std::string scores;
};

// The body of a score report.
struct AddScore {
  std::string codename;
  std::string ident;
  int ncycles = 0;
  int nblocks = 0;
  std::string version;
};

// JSON with the keys in the order above. Readers keep the default of a
// missing (or null) key, ignore unknown keys, and throw RecordError naming
// the key whose value has the wrong type.
void to_json(nlohmann::ordered_json& json, const LevelFile& record);
void from_json(const nlohmann::ordered_json& json, LevelFile& record);
void to_json(nlohmann::ordered_json& json, const SolutionFile& record);
void from_json(const nlohmann::ordered_json& json, SolutionFile& record);
void to_json(nlohmann::ordered_json& json, const LocalSettings& record);
void from_json(const nlohmann::ordered_json& json, LocalSettings& record);
void to_json(nlohmann::ordered_json& json, const LevelStore& record);
void from_json(const nlohmann::ordered_json& json, LevelStore& record);
void to_json(nlohmann::ordered_json& json, const StoreUpdate& record);
void from_json(const nlohmann::ordered_json& json, StoreUpdate& record);
void to_json(nlohmann::ordered_json& json, const AddScore& record);
void from_json(const nlohmann::ordered_json& json, AddScore& record);

}  // namespace quillmar

/*
 * Turns what the player named into a decoded level and solution. OpenPlayLevel finds the two
 * records, the level first because a slot's solution is looked up by level, and hands them to
 * DecodePlayLevel, which builds the models and also serves callers that already hold the records.
 * Failures come back as the string in the variant, including exceptions thrown while decoding.
 */
#include "game/play_level.h"

#include "levels/json_io.h"
#include "levels/level.h"
#include "levels/store.h"

namespace quillmar {
namespace {

// The level a codename names: the store (or the built-in levels), then the
// player's custom levels.
std::shared_ptr<LevelFile> FindLevel(const std::string& codename) {
  const std::shared_ptr<LevelStore> store =
      LoadStore(Level::GetLevelsStoreFileName(), Level::GetBuiltInLevelsFileName());
  for (const auto& level : store->levels) {
    // An empty store level is passed over, so a custom level with the same codename can still be
    // found.
    if (level->codename == codename && !level->IsEmpty()) return level;
  }
  for (const auto& level : Level::LoadCustomLevels()) {
    if (level->codename == codename) return level;
  }
  return nullptr;
}

// The first level of the built-in campaign, in the picker's order.
std::shared_ptr<LevelFile> FirstBuiltInLevel() {
  // No store file is named here, only the built-in one, so a downloaded store does not change
  // which level comes first.
  const std::shared_ptr<LevelStore> store = LoadStore({}, Level::GetBuiltInLevelsFileName());
  const std::vector<std::string> categories = SortedCategories(store->levels);
  if (categories.empty()) return nullptr;
  LevelList first;
  for (const auto& level : store->levels) {
    if (level->category == categories.front() && !level->IsEmpty()) first.push_back(level);
  }
  SortLevels(first);
  return first.empty() ? nullptr : first.front();
}

}  // namespace

Model StartingFloor() {
  Model floor;
  // Both ends are included: -8 to 8 is 17 steps each way, 289 walls in all.
  for (int x = -8; x <= 8; ++x) {
    for (int z = -8; z <= 8; ++z) {
      Model::BlockPtr wall = Model::DeserializeBlock(-1);  // a wall of kind 0
      wall->position = Int3(x, -1, z);
      floor.AddBlock(std::move(wall));
    }
  }
  // Adding the walls is not an edit by the player, so the floor must not count as one.
  floor.MarkNoLongerModified();
  return floor;
}

std::variant<PlayLevel, std::string> OpenPlayLevel(const std::string& named, const std::filesystem::path& solution_path,
                                                   int slot) {
  std::shared_ptr<LevelFile> level;
  if (named.empty()) {
    level = FirstBuiltInLevel();
    if (!level) return std::string("no built-in levels in ") + Level::GetBuiltInLevelsFileName().string();
  } else if (std::filesystem::exists(named) || named.ends_with(".jlv")) {
    // Files come before codenames: an existing file wins over a level of the same name, and a
    // missing ".jlv" is reported as such, not searched for as a codename.
    JsonRead<LevelFile> read = ReadJsonFile<LevelFile>(named);
    if (!read.value) return named + ": " + (read.missing ? "cannot be opened" : read.error);
    level = std::make_shared<LevelFile>(std::move(*read.value));
  } else {
    level = FindLevel(named);
    if (!level) return "no level file or level codename \"" + named + "\"";
  }

  auto solution = std::make_shared<SolutionFile>();
  if (!solution_path.empty()) {
    // A solution file that does not exist yet is a new one, made at the
    // first save.
    JsonRead<SolutionFile> read = ReadJsonFile<SolutionFile>(solution_path);
    if (read.value) {
      *solution = std::move(*read.value);
    } else if (!read.missing) {
      // A file that exists but cannot be read stops the opening. Going on with an empty solution
      // would let a later save replace it, since source_file is where it is saved.
      return solution_path.string() + ": " + read.error;
    }
    // Set after the move above, which overwrites the whole record, and also for a file that does
    // not exist yet.
    solution->source_file = solution_path.string();
  } else {
    *solution = Level::LoadSolution(*level, slot);
  }

  std::variant<PlayLevel, std::string> decoded =
      DecodePlayLevel(level, solution, nullptr, named.empty() ? level->codename : named);
  if (auto* opened = std::get_if<PlayLevel>(&decoded)) opened->slot = solution_path.empty() ? slot : 0;
  return decoded;
}

std::variant<PlayLevel, std::string> DecodePlayLevel(std::shared_ptr<LevelFile> level,
                                                     std::shared_ptr<SolutionFile> solution,
                                                     std::shared_ptr<Model> model_base, const std::string& name) {
  PlayLevel opened{level, solution, std::move(model_base), std::make_shared<Model>()};
  try {
    // A level without blocks gets the starting floor even when the caller passed a model_base.
    // Otherwise a given base is used as it is, shared with the caller and not decoded again.
    if (level->blocks.empty()) {
      opened.model_base = std::make_shared<Model>(StartingFloor());
    } else if (!opened.model_base) {
      opened.model_base = std::make_shared<Model>();
      // A store level comes from other players: a few bytes of box fill
      // must not cost the game a gigabyte.
      opened.model_base->Deserialize(*level, LevelFile::kMaxBlocks);
    }
  } catch (const std::exception& e) {
    return name + ": " + e.what();
  }
  try {
    opened.model->Deserialize(*solution);
  } catch (const std::exception& e) {
    // Decoded in its own try block, so that the message blames the solution and not the level.
    // Without a source file it reads, for example, "abc (its solution): " and the reason.
    return (solution->source_file.empty() ? name + " (its solution)" : solution->source_file) + ": " + e.what();
  }
  return opened;
}

}  // namespace quillmar

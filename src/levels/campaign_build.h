#pragma once

// Builds the game's level set from the level sources: the store JSON the
// game loads and one solution file per reference solution.

#include <filesystem>
#include <string>
#include <vector>

#include "levels/level_source.h"
#include "levels/records.h"

namespace quillmar {

struct BuiltSolution {
  std::string codename;
  int slot = 1;
  SolutionFile file;  // solved_cycles holds the recorded cycles
};

struct BuiltCampaign {
  LevelStore store;  // levels by category order, then by order inside it
  std::vector<BuiltSolution> solutions;
};

// Every "*.level" file of src_dir, in file-name order. Throws
// LevelSourceError for a faulty source, two levels with one codename or one
// place in a category, or a category whose levels disagree on cat_sort.
BuiltCampaign BuildCampaign(const std::filesystem::path& src_dir);
BuiltCampaign BuildCampaign(const std::vector<LevelSource>& sources);

// "CODENAME.sN.jsl", as the game names solution slots.
std::string SolutionFileName(const BuiltSolution& solution);

// Indented JSON with the block lists four integers (one block) to a line,
// so that a change to a level reads as a small diff.
std::string StoreText(const LevelStore& store);
std::string SolutionText(const SolutionFile& solution);

// Writes the store, and when solutions_dir is not empty each level as
// "CODENAME.jlv" with its solutions beside it (replacing the files found
// there). Throws std::runtime_error on a
// file error.
void WriteCampaign(const BuiltCampaign& campaign, const std::filesystem::path& store_file,
                   const std::filesystem::path& solutions_dir);

}  // namespace quillmar

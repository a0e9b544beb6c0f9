/*
 * Reads a level or solution file into a StoredModel and decodes that into a Model; the result
 * holds both on success and only an error message otherwise.
 */
#include "quillmar/model_file.h"

#include <filesystem>

#include "levels/json_io.h"
#include "levels/records.h"

namespace quillmar::cli {
namespace {

// Solutions (".jsl") and levels (".jlv" and anything else) both hold a model.
template <class Record>
std::optional<StoredModel> ReadStored(const std::string& path, std::string& out_error) {
  JsonRead<Record> read = ReadJsonFile<Record>(path);
  if (!read.value) {
    out_error = path + ": " + (read.missing ? "cannot be opened" : read.error);
    return std::nullopt;
  }
  StoredModel stored;
  stored.min_input_steps = read.value->min_input_steps;
  stored.blocks = std::move(read.value->blocks);
  return stored;
}

}  // namespace

ModelFileResult ReadModelFile(const std::string& path) {
  ModelFileResult result;
  // The comparison is exact, so "a.JSL" is read as a level.
  const bool is_solution = std::filesystem::path(path).extension() == ".jsl";
  std::optional<StoredModel> stored =
      is_solution ? ReadStored<SolutionFile>(path, result.error) : ReadStored<LevelFile>(path, result.error);
  if (!stored) return result;
  // Decoded into a local, so that when Deserialize throws, both optionals of the result stay
  // empty.
  Model model;
  try {
    model.Deserialize(*stored);
  } catch (const std::exception& e) {
    result.error = path + ": " + e.what();
    return result;
  }
  result.stored = std::move(stored);
  result.model = std::move(model);
  return result;
}

}  // namespace quillmar::cli

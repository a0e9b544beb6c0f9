#include "quillmar/model_file.h"

#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

namespace quillmar::cli {
namespace {

using nlohmann::json;

std::optional<std::string> ReadStoredModel(const json& document, StoredModel& out) {
  if (!document.is_object()) return "the file is not a JSON object";
  if (const auto it = document.find("min_input_steps"); it != document.end()) {
    if (!it->is_number_integer()) return "min_input_steps is not an integer";
    const auto value = it->get<int64_t>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
      return "min_input_steps is out of range";
    }
    out.min_input_steps = static_cast<int>(value);
  }
  const auto it = document.find("blocks");
  if (it == document.end() || it->is_null()) return std::nullopt;
  if (!it->is_array()) return "blocks is not an array";
  out.blocks.reserve(it->size());
  for (size_t i = 0; i < it->size(); ++i) {
    const json& value = (*it)[i];
    const bool fits = value.is_number_integer() &&
                      value.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                      value.get<int64_t>() <= std::numeric_limits<int32_t>::max();
    if (!fits) {
      return "block record " + std::to_string(i / 4) + ": integer " + std::to_string(i % 4) +
             " is not a 32-bit integer";
    }
    out.blocks.push_back(static_cast<int32_t>(value.get<int64_t>()));
  }
  return std::nullopt;
}

}  // namespace

ModelFileResult ReadModelFile(const std::string& path) {
  ModelFileResult result;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    result.error = path + ": cannot be opened";
    return result;
  }
  std::stringstream text;
  text << file.rdbuf();
  json document;
  try {
    document = json::parse(text.str());
  } catch (const json::parse_error& e) {
    result.error = path + ": not valid JSON (" + e.what() + ")";
    return result;
  }
  StoredModel stored;
  if (auto problem = ReadStoredModel(document, stored)) {
    result.error = path + ": " + *problem;
    return result;
  }
  Model model;
  try {
    model.Deserialize(stored);
  } catch (const std::exception& e) {
    result.error = path + ": " + e.what();
    return result;
  }
  result.stored = std::move(stored);
  result.model = std::move(model);
  return result;
}

}  // namespace quillmar::cli

#include "levels/json_io.h"

#include "levels/log.h"
#include "levels/safe_file.h"

namespace quillmar {
namespace json_io_detail {

std::optional<std::string> ParseDocument(std::string_view text, nlohmann::ordered_json& out) {
  try {
    out = nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::ordered_json::parse_error& e) {
    return std::string("not valid JSON (") + e.what() + ")";
  }
  return std::nullopt;
}

std::optional<std::string> ReadText(const std::filesystem::path& path, std::string& out, bool& out_missing) {
  out_missing = !FileExists(path);
  if (out_missing) return "does not exist";
  return ReadWholeFile(path, out);
}

bool SaveText(const std::filesystem::path& path, const std::string& text, bool erase) {
  std::optional<std::string> problem;
  if (erase) {
    if (!FileExists(path)) return true;
    problem = MoveFile(path, WithSuffix(path, ".bak"));
  } else {
    problem = WriteFileSafely(path, text);
  }
  if (problem) LogError("cannot save " + path.string() + ": " + *problem);
  return !problem;
}

void LogLoadError(const std::string& what, const std::string& error) {
  LogError("cannot load " + what + ": " + error);
}

}  // namespace json_io_detail

bool RestoreBackupFile(const std::filesystem::path& path) {
  const std::filesystem::path backup = WithSuffix(path, ".bak");
  if (!FileExists(backup)) {
    LogError("cannot restore " + path.string() + ": there is no backup");
    return false;
  }
  if (auto problem = MoveFile(backup, path)) {
    LogError("cannot restore " + path.string() + ": " + *problem);
    return false;
  }
  return true;
}

}  // namespace quillmar

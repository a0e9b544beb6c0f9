#include "levels/json_io.h"

#include "levels/log.h"
#include "levels/safe_file.h"

namespace quillmar {
namespace {

// Our records nest four deep (store, levels, level, blocks).
constexpr int kMaxDepth = 32;
// Every array or object costs far more memory than the two bytes of "[]": a
// text made of nothing else would swell to many times its size once parsed.
// Real records spend at least this many bytes of text on each.
constexpr size_t kMinBytesPerContainer = 16;
constexpr size_t kFreeContainers = 1024;

// Reads the brackets outside strings; the parser checks everything else.
std::optional<std::string> ShapeProblem(std::string_view text) {
  int depth = 0;
  size_t containers = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return "nested deeper than " + std::to_string(kMaxDepth) + " levels";
      ++containers;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  if (containers > kFreeContainers + text.size() / kMinBytesPerContainer) {
    return std::to_string(containers) + " arrays and objects in " + std::to_string(text.size()) +
           " bytes is not a record of ours";
  }
  return std::nullopt;
}

}  // namespace

namespace json_io_detail {

std::optional<std::string> ParseDocument(std::string_view text, nlohmann::ordered_json& out) {
  if (auto problem = ShapeProblem(text)) return "not valid JSON (" + *problem + ")";
  try {
    out = nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::ordered_json::exception& e) {  // also a number beyond a double
    return std::string("not valid JSON (") + e.what() + ")";
  }
  return std::nullopt;
}

std::optional<std::string> ReadText(const std::filesystem::path& path, std::string& out, bool& out_missing) {
  out_missing = !FileExists(path);
  if (out_missing) return "does not exist";
  return ReadWholeFile(path, out);
}

bool SaveText(const std::filesystem::path& path, const std::string& text, bool erase, FileAccess access) {
  std::optional<std::string> problem;
  if (erase) {
    if (!FileExists(path)) return true;
    problem = MoveFile(path, WithSuffix(path, ".bak"));
  } else {
    problem = WriteFileSafely(path, text, access);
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

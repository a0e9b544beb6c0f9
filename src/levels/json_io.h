#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "levels/json_fields.h"
#include "levels/safe_file.h"

namespace quillmar {

// A record read from a file or a text, or why it could not be.
template <class T>
struct JsonRead {
  std::optional<T> value;
  bool missing = false;  // the file does not exist
  std::string error;     // the reason, when there is no value
};

namespace json_io_detail {
std::optional<std::string> ParseDocument(std::string_view text, nlohmann::ordered_json& out);
std::optional<std::string> ReadText(const std::filesystem::path& path, std::string& out, bool& out_missing);
bool SaveText(const std::filesystem::path& path, const std::string& text, bool erase, FileAccess access);
void LogLoadError(const std::string& what, const std::string& error);
}  // namespace json_io_detail

// Parses text as one record.
template <class T>
JsonRead<T> ParseJsonRecord(std::string_view text) {
  JsonRead<T> result;
  nlohmann::ordered_json document;
  if (auto problem = json_io_detail::ParseDocument(text, document)) {
    result.error = *problem;
    return result;
  }
  try {
    T record{};
    from_json(document, record);
    result.value = std::move(record);
  } catch (const RecordError& e) {
    result.error = e.what();
  }
  return result;
}

template <class T>
JsonRead<T> ReadJsonFile(const std::filesystem::path& path) {
  std::string text;
  bool missing = false;
  if (auto problem = json_io_detail::ReadText(path, text, missing)) {
    JsonRead<T> result;
    result.missing = missing;
    result.error = *problem;
    return result;
  }
  return ParseJsonRecord<T>(text);
}

// The record in the file; none when the file does not exist, or (logged)
// when it cannot be read or parsed.
template <class T>
std::optional<T> LoadJson(const std::filesystem::path& path) {
  JsonRead<T> read = ReadJsonFile<T>(path);
  if (!read.value && !read.missing) json_io_detail::LogLoadError(path.string(), read.error);
  return std::move(read.value);
}

template <class T>
std::optional<T> LoadJsonFromString(std::string_view json_text) {
  JsonRead<T> read = ParseJsonRecord<T>(json_text);
  if (!read.value) json_io_detail::LogLoadError("JSON text", read.error);
  return std::move(read.value);
}

// Compact JSON in UTF-8; text that is not valid UTF-8 is written with
// replacement characters rather than failing the save.
template <class T>
std::string ToJsonText(const T& record) {
  nlohmann::ordered_json json;
  to_json(json, record);
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Saves through a temporary file that replaces the old one in one step. An
// erase moves the file to its ".bak" name instead (nothing to erase is
// fine). Gives false after logging an error; the files stay as they were.
template <class T>
bool SaveJson(const std::filesystem::path& path, const T& record, bool erase,
              FileAccess access = FileAccess::Shared) {
  return json_io_detail::SaveText(path, erase ? std::string() : ToJsonText(record), erase, access);
}

// Puts the ".bak" of path back in its place; false (logged) when there is
// no backup, and then path is left as it is.
bool RestoreBackupFile(const std::filesystem::path& path);

}  // namespace quillmar

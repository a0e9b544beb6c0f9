#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "levels/https_client.h"
#include "levels/records.h"
#include "levels/settings.h"

namespace quillmar {

// How to reach the level server, captured on the main thread for a request.
struct ServerAccess {
  std::string base_url;  // ends in "/quillmar/"
  HttpsOptions options;
};

// None (logged) when no usable server address is configured.
std::optional<ServerAccess> ServerAccessFromSettings(const LevelSettings& settings);

// The bodies of the request threads. Each logs its failures.

// The store after an update from the server, saved to store_file; none when
// the request or the answer fails (the store file is then untouched).
std::shared_ptr<LevelStore> RunStoreUpdate(const ServerAccess& server, LevelStore captured,
                                           const std::filesystem::path& store_file);
// The server's answer text, or "✖ Upload failed".
std::string RunLevelUpload(const ServerAccess& server, const std::string& level_json);
// The server's answer text, or "" on failure.
std::string RunScoreReport(const ServerAccess& server, const std::string& add_score_json);

}  // namespace quillmar

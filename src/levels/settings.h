#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillmar {

// Where the levels code keeps and finds its files, and how it reaches the
// level server.
struct LevelSettings {
  // DATA_DIR: the player's solutions, custom levels, store and local file.
  std::filesystem::path data_dir;
  // The game's data/ folder (the built-in levels are levels/BuiltInLevels.json).
  std::filesystem::path resources_dir;
  // The level server's base address, "https://HOST[:PORT]/.../quillmar/";
  // empty when no server is configured.
  std::string server_url;
  // A PEM certificate that is the only one trusted for the server (a
  // self-hosted server); empty trusts the system's certificate authorities.
  std::filesystem::path server_certificate;
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds request_timeout{30'000};
  // A store update of 5000 levels of 150 blocks is about 9.5 MiB; parsing
  // takes up to about 20 times an answer's size in memory.
  size_t max_answer_bytes = size_t{24} << 20;

  // Defaults, then the environment: $QUILLMAR_DATA_DIR (else
  // $XDG_DATA_HOME/quillmar, else ~/.local/share/quillmar),
  // $QUILLMAR_RESOURCES, $QUILLMAR_SERVER, $QUILLMAR_SERVER_CERTIFICATE.
  static LevelSettings FromEnvironment();

  // Takes the flags it knows out of args (--data-dir DIR, --resources DIR,
  // --server URL, --server-certificate FILE, --server-timeout SECONDS, each
  // also as --flag=VALUE) and leaves the rest. Gives a message on a bad flag.
  std::optional<std::string> TakeFlags(std::vector<std::string>& args);
};

// The base address as requests use it: path ending in "/quillmar/". Gives
// none (with the reason) for anything but an https:// address.
std::optional<std::string> NormalizeServerUrl(const std::string& url, std::string& out_problem);

// The game's data/ folder next to the executable (or a parent of it), else
// the source tree's data/ folder compiled into the build.
std::filesystem::path DefaultResourcesDir();

}  // namespace quillmar

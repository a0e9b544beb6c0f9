/*
 * Builds the settings in layers. FromEnvironment fills a LevelSettings from environment variables
 * and their fallbacks, and TakeFlags overwrites the fields whose flags are given, so it has to run
 * second for the flags to win. The server address is stored as it was given; NormalizeServerUrl
 * checks it later and brings it to the form that request paths are appended to.
 */
#include "levels/settings.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace quillmar {
namespace {

namespace fs = std::filesystem;

// An unset variable and an empty one both give "", so callers fall through to their next choice.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

fs::path DefaultDataDir() {
  if (const std::string dir = Environment("QUILLMAR_DATA_DIR"); !dir.empty()) return dir;
  if (const std::string xdg = Environment("XDG_DATA_HOME"); !xdg.empty()) {
    return fs::path(xdg) / "quillmar";
  }
  if (const std::string home = Environment("HOME"); !home.empty()) {
    return fs::path(home) / ".local" / "share" / "quillmar";
  }
  // A relative path, so it depends on the working directory.
  return fs::path("quillmar-data");
}

fs::path ExecutableDir() {
  std::error_code error;
  // On failure the path is empty, and DefaultResourcesDir then goes straight to its compiled-in
  // folder.
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : exe.parent_path();
}

bool IsGameDataDir(const fs::path& dir) {
  std::error_code error;
  // With an error code, a folder that is missing or cannot be examined counts as false instead of
  // throwing.
  return fs::is_directory(dir / "levels", error);
}

bool ParseSeconds(const std::string& text, std::chrono::milliseconds& out) {
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  // The number has to use up the whole text. !(seconds > 0) also turns away NaN, which a test for
  // seconds <= 0 would let through.
  if (text.empty() || end != text.c_str() + text.size() || !(seconds > 0) || seconds > 3600) {
    return false;
  }
  out = std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
  return true;
}

}  // namespace

LevelSettings LevelSettings::FromEnvironment() {
  LevelSettings settings;
  settings.data_dir = DefaultDataDir();
  const std::string resources = Environment("QUILLMAR_RESOURCES");
  settings.resources_dir = resources.empty() ? DefaultResourcesDir() : fs::path(resources);
  settings.server_url = Environment("QUILLMAR_SERVER");
  settings.server_certificate = Environment("QUILLMAR_SERVER_CERTIFICATE");
  return settings;
}

// On a bad flag args stays as it was, but fields set by earlier flags keep their new values.
std::optional<std::string> LevelSettings::TakeFlags(std::vector<std::string>& args) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    static constexpr std::array<std::string_view, 5> kFlags = {
        "--data-dir", "--resources", "--server", "--server-certificate", "--server-timeout"};
    std::string_view flag;
    std::string value;
    for (std::string_view known : kFlags) {
      if (arg == known) {
        if (i + 1 == args.size()) return "missing value after " + arg;
        flag = known;
        // Stepping i past the value keeps it from being read as an argument of its own.
        value = args[++i];
      } else if (arg.size() > known.size() && arg.compare(0, known.size(), known) == 0 &&
                 arg[known.size()] == '=') {
        flag = known;
        value = arg.substr(known.size() + 1);
      }
      if (!flag.empty()) break;
    }
    if (flag.empty()) {
      rest.push_back(arg);
    } else if (flag == "--data-dir") {
      data_dir = value;
    } else if (flag == "--resources") {
      resources_dir = value;
    } else if (flag == "--server") {
      server_url = value;
    } else if (flag == "--server-certificate") {
      server_certificate = value;
    } else if (!ParseSeconds(value, request_timeout)) {
      return "--server-timeout needs a number of seconds, not \"" + value + "\"";
    } else {
      // The connection is part of the request: a timeout of 5 s lowers the default 10 s for
      // connecting to 5 s, while 60 s leaves it at 10 s.
      connect_timeout = std::min(connect_timeout, request_timeout);
    }
  }
  args = std::move(rest);
  return std::nullopt;
}

std::optional<std::string> NormalizeServerUrl(const std::string& url, std::string& out_problem) {
  static constexpr std::string_view kScheme = "https://";
  if (url.compare(0, kScheme.size(), kScheme) != 0 || url.size() == kScheme.size()) {
    out_problem = "the level server address \"" + url + "\" is not an https:// address";
    return std::nullopt;
  }
  if (url.find_first_of("?#") != std::string::npos) {
    out_problem = "the level server address \"" + url + "\" has a query or fragment";
    return std::nullopt;
  }
  std::string base = url;
  if (base.find('/', kScheme.size()) == std::string::npos || base.back() != '/') base += '/';
  static constexpr std::string_view kPath = "/quillmar/";
  if (base.size() < kPath.size() || base.compare(base.size() - kPath.size(), kPath.size(), kPath) != 0) {
    base += "quillmar/";
  }
  return base;
}

fs::path DefaultResourcesDir() {
  // Installed next to the program, or the program runs inside a build tree
  // that sits in the source tree (build/PRESET/apps/quillmar/quillmar).
  fs::path dir = ExecutableDir();
  for (int depth = 0; depth < 6 && !dir.empty(); ++depth) {
    if (IsGameDataDir(dir / "data")) return dir / "data";
    if (IsGameDataDir(dir / "share" / "quillmar")) return dir / "share" / "quillmar";
    // The root is its own parent, so the climb ends there.
    if (dir == dir.parent_path()) break;
    dir = dir.parent_path();
  }
  return fs::path(QUILLMAR_SOURCE_DATA_DIR);
}

}  // namespace quillmar

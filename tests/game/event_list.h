/*
 * Turns the events table of README.md into a map from each event's name to its field names.
 * EventsInReadme finds the file through SourceRoot, reads it whole and takes the names out of the
 * table's cells with BacktickedNames. A file that cannot be read gives an empty map, not an error.
 */
#pragma once

// The events the README lists, with their fields: what the game's events
// log may hold.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::testing {

using Events = std::map<std::string, std::set<std::string>>;  // event -> fields

// The data directory lies two levels below the root. Without the variable the path is relative, so
// the tests must then run from the root.
inline std::filesystem::path SourceRoot() {
  const char* data = std::getenv("QUILLMAR_TEST_DATA");
  return std::filesystem::path(data != nullptr ? data : "tests/data") / ".." / "..";
}

inline std::string ReadTextFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Digits and capitals do not count, so a backticked name holding one is left out.
inline bool IsNameChar(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }

// The names written `like_this` in a piece of text.
inline std::vector<std::string> BacktickedNames(std::string_view text) {
  std::vector<std::string> names;
  for (size_t open = text.find('`'); open != std::string_view::npos; open = text.find('`', open + 1)) {
    const size_t close = text.find('`', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + 1, close - open - 1);
    if (!name.empty() && std::all_of(name.begin(), name.end(), IsNameChar)) names.emplace_back(name);
    // Continues after the closing tick, so that it is not taken as the next opening one: in "`a`,
    // `b`" the search goes on from the comma.
    open = close;
  }
  return names;
}

// The rows "| `event` | `field`, `field` | when |" of the README's table.
inline Events EventsInReadme() {
  Events events;
  std::istringstream readme(ReadTextFile(SourceRoot() / "README.md"));
  bool in_section = false;
  for (std::string line; std::getline(readme, line);) {
    // Any later line starting with # ends the section, whatever its level.
    if (line.starts_with("#")) in_section = line == "### The events log";
    if (!in_section || !line.starts_with("| `")) continue;
    // The row's first bar is at 0, so the search starts at 1; the event cell lies before this bar
    // and the field cell before the third.
    const size_t second = line.find('|', 1);
    const size_t third = second == std::string::npos ? std::string::npos : line.find('|', second + 1);
    if (third == std::string::npos) continue;
    const std::vector<std::string> event = BacktickedNames(std::string_view(line).substr(1, second - 1));
    if (event.size() != 1) continue;
    // Indexing creates the entry, so an event without fields is still listed, with an empty set.
    // Repeated rows for one event are merged.
    std::set<std::string>& listed = events[event[0]];
    for (std::string& field : BacktickedNames(std::string_view(line).substr(second + 1, third - second - 1))) {
      listed.insert(std::move(field));
    }
  }
  return events;
}

}  // namespace quillmar::testing

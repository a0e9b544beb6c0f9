// Every event the game writes to its events log, with its fields, is listed
// in the README, and the README lists no event that is not written: players
// and tests read the log by that list.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "game/event_list.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;
using testing::Events;
using testing::EventsInReadme;
using testing::ReadTextFile;
using testing::SourceRoot;

// The code without its comment lines, whose examples are not events.
std::string WithoutCommentLines(const std::string& text) {
  std::istringstream in(text);
  std::string code;
  for (std::string line; std::getline(in, line);) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 2, "//") != 0) code += line + "\n";
  }
  return code;
}

// The arguments of the call whose "(" is at `open`: up to the matching ")",
// string literals skipped.
std::string CallArguments(const std::string& code, size_t open) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = open; i < code.size(); ++i) {
    const char c = code[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '(') ++depth;
    else if (c == ')' && --depth == 0) return code.substr(open + 1, i - open - 1);
  }
  return code.substr(open + 1);
}

// The name in quotes at `at` (after blanks), or none.
std::optional<std::string> QuotedName(const std::string& text, size_t at) {
  at = text.find_first_not_of(" \t\n", at);
  if (at == std::string::npos || text[at] != '"') return std::nullopt;
  const size_t end = text.find('"', at + 1);
  if (end == std::string::npos) return std::nullopt;
  const std::string name = text.substr(at + 1, end - at - 1);
  if (name.empty() || !std::all_of(name.begin(), name.end(), testing::IsNameChar)) return std::nullopt;
  return name;
}

// Each `EventLog::Write("name", {{"field", ...}, ...})` of the sources, and
// each `ToolHooks::Emit` of the tools (the game writes those to the log).
Events EventsInCode() {
  Events events;
  for (const std::string call : {"EventLog::Write(", "ToolHooks::Emit("}) {
    for (const char* folder : {"src", "apps"}) {
      for (const auto& entry : fs::recursive_directory_iterator(SourceRoot() / folder)) {
        const fs::path& path = entry.path();
        if (path.extension() != ".cpp" && path.extension() != ".h") continue;
        const std::string code = WithoutCommentLines(ReadTextFile(path));
        for (size_t at = code.find(call); at != std::string::npos; at = code.find(call, at + 1)) {
          if (at >= 5 && code.compare(at - 5, 5, "void ") == 0) continue;  // its definition
          const std::string arguments = CallArguments(code, at + call.size() - 1);
          const std::optional<std::string> name = QuotedName(arguments, 0);
          if (!name) {
            ADD_FAILURE() << path << ": an event is written without a literal name: " << arguments;
            continue;
          }
          std::set<std::string>& fields = events[*name];
          // Each field is a pair {"name", value}.
          for (size_t brace = arguments.find('{'); brace != std::string::npos; brace = arguments.find('{', brace + 1)) {
            const std::optional<std::string> field = QuotedName(arguments, brace + 1);
            if (!field) continue;
            const size_t open_quote = arguments.find('"', brace);
            const size_t after = arguments.find_first_not_of(" \t\n", open_quote + field->size() + 2);
            if (after != std::string::npos && arguments[after] == ',') fields.insert(*field);
          }
        }
      }
    }
  }
  return events;
}

TEST(EventList, EachEventTheCodeWritesIsListedInTheReadmeWithItsFields) {
  const Events code = EventsInCode();
  const Events readme = EventsInReadme();
  ASSERT_FALSE(code.empty()) << "no event found in the code";
  ASSERT_FALSE(readme.empty()) << "no events table in the README";
  for (const auto& [event, fields] : code) {
    const auto listed = readme.find(event);
    if (listed == readme.end()) {
      ADD_FAILURE() << "\"" << event << "\" is written but not listed in the README";
      continue;
    }
    EXPECT_EQ(listed->second, fields) << "the fields of \"" << event << "\": the README against the code";
  }
  for (const auto& [event, fields] : readme) {
    EXPECT_TRUE(code.contains(event)) << "the README lists \"" << event << "\", which nothing writes";
  }
}

}  // namespace
}  // namespace quillmar

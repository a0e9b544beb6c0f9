// Every event the game writes to its events log, with its fields, is listed
// in the README, and the README lists no event that is not written: players
// and tests read the log by that list.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace quillmar {
namespace {

namespace fs = std::filesystem;

using Events = std::map<std::string, std::set<std::string>>;  // event -> fields

fs::path SourceRoot() {
  const char* data = std::getenv("QUILLMAR_TEST_DATA");
  return fs::path(data != nullptr ? data : "tests/data") / ".." / "..";
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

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

// Each `EventLog::Write("name", {{"field", ...}, ...})` of the sources.
Events EventsInCode() {
  Events events;
  const std::regex call(R"(EventLog::Write\()");
  const std::regex name(R"re(^\s*"([a-z_]+)")re");
  const std::regex field(R"re(\{\s*"([a-z_]+)"\s*,)re");
  for (const char* folder : {"src", "apps"}) {
    for (const auto& entry : fs::recursive_directory_iterator(SourceRoot() / folder)) {
      const fs::path& path = entry.path();
      if (path.extension() != ".cpp" && path.extension() != ".h") continue;
      const std::string code = WithoutCommentLines(ReadFile(path));
      for (auto it = std::sregex_iterator(code.begin(), code.end(), call); it != std::sregex_iterator(); ++it) {
        const size_t at = static_cast<size_t>(it->position());
        if (at >= 5 && code.compare(at - 5, 5, "void ") == 0) continue;  // its definition
        const size_t open = at + it->length() - 1;
        const std::string arguments = CallArguments(code, open);
        std::smatch named;
        if (!std::regex_search(arguments, named, name)) {
          ADD_FAILURE() << path << ": an event is written without a literal name: " << arguments;
          continue;
        }
        std::set<std::string>& fields = events[named[1]];
        for (auto f = std::sregex_iterator(arguments.begin(), arguments.end(), field); f != std::sregex_iterator(); ++f) {
          fields.insert((*f)[1]);
        }
      }
    }
  }
  return events;
}

// The rows "| `event` | `field`, `field` | when |" of the README's table.
Events EventsInReadme() {
  Events events;
  std::istringstream readme(ReadFile(SourceRoot() / "README.md"));
  const std::regex row(R"(^\| `([a-z_]+)` \| ([^|]*) \|)");
  const std::regex field(R"(`([a-z_]+)`)");
  bool in_section = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("#")) in_section = line == "### The events log";
    std::smatch match;
    if (!in_section || !std::regex_search(line, match, row)) continue;
    const std::string fields = match[2];
    std::set<std::string>& listed = events[match[1]];
    for (auto f = std::sregex_iterator(fields.begin(), fields.end(), field); f != std::sregex_iterator(); ++f) {
      listed.insert((*f)[1]);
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

// The level editor's panels as a level author meets them: the real program
// headless with a controller script, its events file and the level file it
// saves. The author opens the editor and its settings from the tool boxes
// and types the level's title on the settings panel's keyboard.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/e2e_helpers.h"
#include "levels/json_io.h"
#include "levels/records.h"

namespace quillmar {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

constexpr const char* kLevel = "C-NAMEMYBELTS";

// The settings panel in front of the eyes of a head at (0, 1.35, -0.75)
// looking ahead, and its keyboard under it: the middles of its controls.
const Vec3 kTitleFieldEnd(0.3f, 1.5853f, 0.45f);  // right of the title's text
const Vec3 kDoneButton(0.27f, 1.6408f, 0.45f);
const std::vector<std::pair<std::string, Vec3>> kKeys = {
    {"Backspace", Vec3(0.1525f, 1.0015f, 0.45f)}, {"Shift", Vec3(-0.1634f, 0.9361f, 0.45f)},
    {"B", Vec3(-0.0327f, 0.9361f, 0.45f)},        {"e", Vec3(-0.0871f, 0.9797f, 0.45f)},
    {"l", Vec3(0.0218f, 0.9579f, 0.45f)},         {"t", Vec3(-0.0436f, 0.9797f, 0.45f)},
    {"Space", Vec3(0.0218f, 0.9144f, 0.45f)},     {"2", Vec3(-0.0980f, 1.0015f, 0.45f)},
};

std::string Key(const std::string& name) {
  for (const auto& [key, at] : kKeys) {
    if (key == name) return ClickAt(at);
  }
  ADD_FAILURE() << "no key " << name;
  return "";
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class LevelAuthor : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "data" / "CustomLevels");
    events_ = dir_ / "events.jsonl";
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_, events_;
};

TEST_F(LevelAuthor, ATitleTypedOnThePanelKeyboardBecomesTheLevelFilesTitle) {
  // A new level of the author's own, still "Unnamed".
  std::ifstream in(E2eData("first_belts.jlv"));
  LevelFile level = nlohmann::ordered_json::parse(in).get<LevelFile>();
  level.codename = kLevel;
  level.title = "Unnamed";
  level.author = "Ada";
  level.category = LevelFile::CATEGORY_CUSTOM;
  const fs::path file = dir_ / "data" / "CustomLevels" / (std::string(kLevel) + ".jlv");
  std::ofstream(file) << ToJsonText(level);

  // The tool box at the hand, its "Level Editor" entry; the editor's box,
  // its "Settings" entry (straight ahead: the panel comes in front of the
  // eyes); then a press at the end of the title, seven backspaces and
  // "Belt 2", and "Done".
  std::string script =
      "head place 0 1.35 -0.75\nhead orient 1 0 0 0\nplace left -0.8 0.3 -0.5\nplace right 0 1.2 -0.35\n"
      "hold 60\n"
      "press right touchpad\nhold 3\nmove right to -0.12 1.13 -0.35 over 10\nhold 5\nrelease right touchpad\n"
      "hold 30\nmove right to 0 1.2 -0.35 over 10\nhold 5\n"
      "press right touchpad\nhold 3\nmove right to 0 1.06 -0.35 over 10\nhold 5\nrelease right touchpad\n"
      "hold 120\n" +
      ClickAt(kTitleFieldEnd) + "hold 5\n";
  for (int i = 0; i < 7; ++i) script += Key("Backspace");
  for (const char* key : {"Shift", "B", "e", "l", "t", "Space", "2"}) script += Key(key);
  script += ClickAt(kDoneButton) + "hold 30\n";
  const fs::path script_file = dir_ / "hands.script";
  std::ofstream(script_file) << script;

  const auto [status, out] =
      Play({kLevel, "--data-dir", (dir_ / "data").string(), "--vr", "script", script_file.string(), "--headless",
            "--size", "160x100", "--events", events_.string()});
  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(ReadEvents(events_, "error").empty()) << out;
  const auto commands = ReadEvents(events_, "command");
  ASSERT_EQ(commands.size(), 2u) << out;
  EXPECT_EQ(commands[0]["name"], "Level Editor");
  EXPECT_EQ(commands[1]["name"], "Settings");
  const auto typed = ReadEvents(events_, "text_entered");
  ASSERT_FALSE(typed.empty()) << out;
  EXPECT_EQ(typed.back()["field"], "Field Title");
  EXPECT_EQ(typed.back()["text"], "Belt 2");
  const auto saved = ReadEvents(events_, "level_settings_saved");
  ASSERT_EQ(saved.size(), 1u) << out;
  EXPECT_EQ(saved[0]["codename"], kLevel);

  // The file read back: the new title, the rest as it was.
  const LevelFile written = nlohmann::ordered_json::parse(ReadFile(file)).get<LevelFile>();
  EXPECT_EQ(written.title, "Belt 2");
  EXPECT_EQ(written.author, "Ada");
  EXPECT_EQ(written.blocks, level.blocks);
}

}  // namespace
}  // namespace quillmar

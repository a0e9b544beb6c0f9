// A new player's first session, end to end: the real program headless with
// one controller script (tests/e2e/data/first_session.script), a fresh data
// directory and the real level server on loopback, seeded with the built-in
// levels and other players' results. From the logo to the picker, the first
// level opened from the band, its tutorial texts, both belts built from the
// tool box, a wrong belt undone and redone away, a run played, paused,
// rewound and run again until the level is solved, the success panel, and
// back to the picker where the level shows as solved. The events file,
// pictures along the way, the files the game saved and the server's
// database are checked.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/e2e_helpers.h"
#include "e2e/session_steps.h"
#include "levels/json_io.h"
#include "levels/records.h"
#include "levels/server_requests.h"
#include "server/server_process.h"
#include "server/sqlite_db.h"

namespace quillmar {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

// Other players' results of "First belts": the player's own (43 cycles,
// 2 blocks) joins the first group.
constexpr int kOthersAt43 = 12, kOthersAt61 = 6;

// Frames of the script at which pictures are taken: the picker with the
// level's details panel open, the factory with the first tutorial texts,
// and the success panel.
constexpr int kPickerFrame = 281, kTutorialFrame = 440, kSuccessFrame = 1425;

const std::vector<std::string> kExpected = {
    // The logo, the picker.
    "scene_loaded \"Loading\"",
    "scene_loaded \"Intro\"",
    "category_shown \"Basics\"",
    // The band's first platform, then its first slot.
    "level_picked \"C-CKWECZAUBSL\" 1",
    "panel_clicked \"Level Details\" \"Save 1\"",
    "level_opened \"C-CKWECZAUBSL\" 1",
    "scene_loaded \"Bkgnd Blue\"",
    "tutorial_text 0",
    "tutorial_text 1",
    "tutorial_text 16",
    "grip",
    // The open menu's text, the conveyor taken and its text.
    "tutorial_text 2",
    "tool_selected \"Conveyor\"",
    "tutorial_text 7",
    "block_placed [0,0,-1]",
    "tutorial_text 8",
    "block_placed [1,0,2]",
    "block_moved [1,0,2] [0,0,2]",
    "tutorial_text 9",
    // The wrong belt.
    "block_placed [2,0,0]",
    "block_removed [2,0,0]",
    "command \"Undo\"",
    "undo",
    "command \"Redo\"",
    "redo",
    // The run, the solution saved first.
    "command \"Play\"",
    "saved 2",
    "run_started 0",
    "run_resumed 2.0 0",
    "command \"Pause\"",
    "run_paused 6",
    "command \"Rewind\"",
    "command \"Play\"",
    "run_rewound 6 4",
    "run_resumed 2.0 4",
    "command \"Fastest\"",
    "run_resumed 40.0 5",
    "level_solved 43 2",
    "score_reported true",
    // The success panel, and back to the picker.
    "scene_loaded \"Bkgnd Blue\"",
    "success_shown",
    "panel_clicked \"Level Success\" \"Intro Button\"",
    "scene_loaded \"Intro\"",
    "category_shown \"Basics\"",
};

const auto kBarBlue = [](Pixel p) { return p.b > 180 && p.r < 150 && p.g > 110 && p.g < 190; };
const auto kMarkerYellow = [](Pixel p) { return p.r > 200 && p.g > 150 && p.b < 120; };

class FirstSession : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    events_ = dir_ / "events.jsonl";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Other players' results of a level, each from a device of its own.
  static void ReportScores(server::testing::ServerProcess& server, const std::string& codename, int first, int count,
                           int cycles, int blocks) {
    ServerAccess access{server.BaseUrl(), {}};
    access.options.pinned_certificate = server.CertificateFile();
    for (int i = first; i < first + count; ++i) {
      const AddScore score{codename, "e2e-other-player-" + std::to_string(1000 + i), cycles, blocks,
                           LevelFile::VERSION};
      ASSERT_EQ(RunScoreReport(access, ToJsonText(score)).rfind("OK:", 0), 0u) << "score " << i;
    }
  }

  fs::path Picture(int frame) const { return dir_ / ("frame" + std::to_string(frame) + ".png"); }

  fs::path dir_, events_;
};

TEST_F(FirstSession, FromTheLogoToASolvedLevelShownSolvedInThePicker) {
  server::testing::ServerProcess server(
      dir_ / "server", server::testing::WithoutAddressLimits({"--seed", server::testing::BuiltInLevelsFile().string()}));
  ASSERT_NO_FATAL_FAILURE(ReportScores(server, kFirstBelts, 0, kOthersAt43, 43, 2));
  ASSERT_NO_FATAL_FAILURE(ReportScores(server, kFirstBelts, kOthersAt43, kOthersAt61, 61, 4));

  const fs::path data = dir_ / "data", last = dir_ / "last.png";
  std::vector<std::string> args = {"--data-dir", data.string(), "--server", server.BaseUrl(),
                                   "--server-certificate", server.CertificateFile().string(), "--vr", "script",
                                   E2eData("first_session.script"), "--headless", "--size", kSize,
                                   "--screenshot", last.string(), "--events", events_.string()};
  for (const int frame : {kPickerFrame, kTutorialFrame, kSuccessFrame}) {
    args.insert(args.end(), {"--picture-at", std::to_string(frame), Picture(frame).string()});
  }
  const auto [status, out] = Play(args);
  ASSERT_EQ(status, 0) << out;

  // The events: every step once, in order, and nothing went wrong.
  const std::vector<nlohmann::json> events = ReadEvents(events_);
  ExpectListedInTheReadme(events);
  EXPECT_TRUE(ReadEvents(events_, "error").empty()) << out;
  EXPECT_EQ(Steps(events), kExpected) << out;
  const size_t opened = ReadEvents(events_, "tool_box_opened").size();
  EXPECT_EQ(opened, 8u) << "the conveyor, undo, redo, play and the speed box's four";
  EXPECT_EQ(ReadEvents(events_, "tool_box_closed").size(), opened);
  const auto shown = ReadEvents(events_, "success_shown");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["cycles"], 43);
  EXPECT_EQ(shown[0]["blocks"], 2);
  // Buckets of ten cycles and of one block: the player's result joined the
  // other players' in the fifth and the second.
  const std::string statistics = shown[0]["statistics"];
  EXPECT_EQ(statistics, "001000000000130006000000000100130006000000000000") << "as the server counted them";
  const int picked_at = ReadEvents(events_, "level_picked").at(0)["frame"];
  const auto updated = ReadEvents(events_, "store_updated");
  ASSERT_EQ(updated.size(), 1u) << out;
  EXPECT_LT(updated[0]["frame"].get<int>(), kPickerFrame) << "the server's store, before the level is picked";
  EXPECT_GT(picked_at, kPickerFrame);
  EXPECT_LT(ReadEvents(events_, "tutorial_text").at(0)["frame"].get<int>(), kTutorialFrame);
  EXPECT_GT(ReadEvents(events_, "panel_clicked").back()["frame"].get<int>(), kSuccessFrame);

  // The picker before the level was played: the details panel, no
  // statistics above it.
  const ScriptView ahead(kIdentityQuat);
  const auto stats_area = [&](const Image& picture, auto match) {
    // The picker's statistics panel, 0.79 by 0.34 m, 2.1 m ahead and above
    // the eyes, over the details panel.
    int found = 0;
    for (const float x : {-0.3f, -0.15f, 0.0f, 0.15f, 0.3f}) {
      for (const float y : {1.7f, 1.8f, 1.9f}) found += PixelsNear(picture, ahead.PixelOf(Vec3(x, y, 1.375f)), 12, match);
    }
    return found;
  };
  const Image picker = ReadPicture(Picture(kPickerFrame));
  const Image solved_picker = ReadPicture(last);
  const auto panel_dark = [](Pixel p) { return Brightness(p) < 150; };
  EXPECT_GT(PixelsNear(picker, ahead.PixelOf(Vec3(0, 1.3f, 1.375f)), 30, panel_dark), 400) << "the details panel";
  EXPECT_EQ(stats_area(picker, panel_dark), 0) << "no statistics before the level is solved";
  // Back in the picker the level is solved: its statistics with the
  // player's markers.
  EXPECT_GT(stats_area(solved_picker, panel_dark), 1000) << "the statistics panel";
  EXPECT_GT(stats_area(solved_picker, kBarBlue), 20) << "its bars";
  EXPECT_GT(stats_area(solved_picker, kMarkerYellow), 5) << "the player's markers";

  // A tutorial text floating over the factory as the level opened.
  const ScriptView down;
  const Image tutorial = ReadPicture(Picture(kTutorialFrame));
  // Text 0, above the factory's cell (1.6, 3.6, 2.6).
  const auto text = down.PixelOf(ScriptView::CellInWorld(Vec3(1.6f, 3.6f, 2.6f)));
  EXPECT_GT(PixelsNear(tutorial, text, 4, [](Pixel p) { return Brightness(p) < 250; }), 40) << "a text's dark panel";

  // The success panel 1.2 m ahead at the eyes, 0.0015 m a canvas unit, its
  // bars standing on y = -81: the cycles' fifth bar with the marker over it
  // and the seventh, no bar in the third; the blocks' second and fourth.
  const Image success = ReadPicture(Picture(kSuccessFrame));
  constexpr float kUnit = 0.0015f;
  const auto at = [&](float x, float y) { return ahead.PixelOf(Vec3(x * kUnit, 1.35f + y * kUnit, 0.45f)); };
  const auto bar = [&](float x) { return PixelsNear(success, at(x, -81), 6, kBarBlue); };
  EXPECT_GT(bar(-115 - 9), 10) << "43 cycles";
  EXPECT_GT(bar(-115 + 27), 10) << "61 cycles";
  EXPECT_EQ(bar(-115 - 45), 0) << "no result in the third bucket";
  EXPECT_GT(PixelsNear(success, at(-115 - 9, 49), 8, kMarkerYellow), 5) << "the marker over the player's cycles";
  EXPECT_GT(bar(115 - 63), 10) << "2 blocks";
  EXPECT_GT(bar(115 - 27), 10) << "4 blocks";
  EXPECT_GT(PixelsNear(success, at(115 - 63, 49), 8, kMarkerYellow), 5) << "the marker over the player's blocks";

  // The files of the data directory: the solved slot holds the two belts
  // and the cycles, the store the server's levels, and the device its
  // identity.
  const nlohmann::json solution = ReadJson(data / "Solutions" / (std::string(kFirstBelts) + ".s1.jsl"));
  ASSERT_TRUE(solution.is_object());
  EXPECT_EQ(solution["solved_cycles"], 43);
  EXPECT_EQ(Blocks(solution), kFirstBeltsSolution)
      << solution.dump();
  EXPECT_FALSE(fs::exists(data / "Solutions" / (std::string(kFirstBelts) + ".s2.jsl"))) << "one slot used";
  const nlohmann::json store = ReadJson(data / "Levels.jlv");
  ASSERT_TRUE(store.is_object());
  EXPECT_EQ(store["latest_revision"], ReadEvents(events_, "store_updated").at(0)["revision"]);
  EXPECT_EQ(store["levels"].size(), ReadEvents(events_, "store_updated").at(0)["levels"].get<size_t>());
  const nlohmann::json local = ReadJson(data / "Local.jsl");
  ASSERT_TRUE(local.is_object());
  EXPECT_FALSE(local.value("machine_ident", "").empty());

  // The server's database: the player's result beside the others', and the
  // statistics the panel showed.
  ASSERT_EQ(server.Stop(), 0);
  server::SqliteDatabase database(dir_ / "server" / "levels.sqlite3");
  std::map<std::pair<int64_t, int64_t>, int64_t> results;
  server::Statement rows =
      database.Prepare("SELECT ncycles, nblocks, count(*) FROM results WHERE codename = ?1 GROUP BY 1, 2");
  rows.Bind(1, kFirstBelts);
  while (rows.Step()) results[{rows.Int(0), rows.Int(1)}] = rows.Int(2);
  EXPECT_EQ(results, (std::map<std::pair<int64_t, int64_t>, int64_t>{{{43, 2}, kOthersAt43 + 1}, {{61, 4}, kOthersAt61}}));
  server::Statement stats = database.Prepare("SELECT stats FROM statistics WHERE codename = ?1");
  stats.Bind(1, kFirstBelts);
  ASSERT_TRUE(stats.Step());
  EXPECT_EQ(stats.Text(0), statistics);
}

}  // namespace
}  // namespace quillmar

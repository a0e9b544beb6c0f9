/*
 * Runs the store command in-process against a data folder of its own for each test, covering both
 * showing the store and updating it from a server. Updates talk to a local HTTPS server whose
 * reply the test supplies, and the result is checked in the printed changes and in the saved
 * Levels.jlv. One test writes that file itself, to see how unusual texts are printed. Failed
 * updates must leave no store file behind.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <httplib.h>

#include "apps/run_command.h"
#include "levels/json_io.h"
#include "levels/level.h"
#include "levels/plain_text.h"
#include "levels/test_https_server.h"

namespace quillmar::cli {
namespace {

using testing::CommandResult;
using testing::Quillmar;

// Gives each test a folder named after the process id and the test, so that parallel runs do not
// share a store. The folder is cleared before and after; the data folder inside it is not created
// here, so commands start without one unless the test makes it.
class StoreCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::path(::testing::TempDir()) /
            ("quillmar-store-command-" + std::to_string(::getpid()) + "-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(root_);
    data_dir_ = (root_ / "data").string();
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path root_;
  std::string data_dir_;
};

TEST_F(StoreCommand, ShowListsTheCategoriesInOrderWithTheirLevels) {
  const CommandResult run = Quillmar({"store", "show", "--data-dir", data_dir_});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("store: the built-in levels, ", 0), 0u) << run.out;
  // The campaign opens with the conveyor lesson; its later categories follow.
  const size_t basics = run.out.find("\nBasics (");
  // The search starts at the Basics heading, so the level must be listed after it. The leading
  // ")\n" ties the match to the end of a heading line, making this the first level of its
  // category.
  const size_t first = run.out.find(")\n  C-CKWECZAUBSL  First belts (Quillmar)\n", basics);
  const size_t custom = run.out.find("\nCustom (0)\n");
  EXPECT_NE(basics, std::string::npos) << run.out;
  EXPECT_LT(basics, first);
  EXPECT_LT(first, custom);
  EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST_F(StoreCommand, UpdatePrintsWhatChangedAndSavesTheStore) {
  // The server keeps its files under the test's folder. As a local of the test body it is
  // destroyed before TearDown removes that folder.
  testing::TestHttpsServer server(root_ / "server");
  // The reply adds one full level and names a second by codename alone, which the update takes as
  // a removal. The title and category printed for the removed level are not in the reply; they
  // come from the store being updated.
  server.SetHandler([](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"revision": 3, "mod_levels": [)"
                         R"({"codename": "W-NEWLEVEL001", "title": "Fresh", "category": "Workshop", "blocks": [-14, 0, 0, 0]},)"
                         R"({"codename": "C-WSVXVOEBUCP"}]})",
                         "application/json");
  });
  const CommandResult run = Quillmar({"store", "update", "--data-dir", data_dir_, "--server", server.BaseUrl(),
                                      "--server-certificate", server.CertificateFile().string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "revision 0 -> 3\n"
            "added: W-NEWLEVEL001  Fresh [Workshop]\n"
            "removed: C-WSVXVOEBUCP  Two lanes [Basics]\n");
  const auto saved = ReadJsonFile<LevelStore>(std::filesystem::path(data_dir_) / "Levels.jlv");
  ASSERT_TRUE(saved.value) << saved.error;
  EXPECT_EQ(saved.value->latest_revision, 3);
  // The built-in levels are what the update started from, so one addition and one removal must
  // leave their count unchanged.
  const auto built_in = ReadJsonFile<LevelStore>(Level::GetBuiltInLevelsFileName());
  ASSERT_TRUE(built_in.value) << built_in.error;
  EXPECT_EQ(saved.value->levels.size(), built_in.value->levels.size());  // one added, one removed
}

TEST_F(StoreCommand, AHostileStoresTextsPrintAsPlainText) {
  // The store file itself may hold anything (an older game, a hand edit):
  // what the terminal would obey is shown escaped, and long texts are cut.
  const std::string title = "\x1b[2J\x1b]2;pwned\x07Ring\xc2\x9b" "1m \xe2\x80\xae" "gnp" + std::string(100000, 'x');
  LevelStore store{LevelFile::VERSION, 4, {}};
  auto level = std::make_shared<LevelFile>();
  level->codename = "W-HOSTILE0001";
  level->title = title;
  level->author = "Eve\r\n";
  level->category = "Work\x1bshop";
  level->blocks = {-14, 0, 0, 0};
  store.levels.push_back(level);
  std::filesystem::create_directories(data_dir_);
  ASSERT_TRUE(SaveJson(std::filesystem::path(data_dir_) / "Levels.jlv", store, false));

  const CommandResult run = Quillmar({"store", "show", "--data-dir", data_dir_});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\nWork\\x1bshop (1)\n  W-HOSTILE0001  \\x1b[2J\\x1b]2;pwned\\x07Ring\\x9b1m \\u202egnpxxx"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("x... (Eve\\x0d\\x0a)\n"), std::string::npos) << run.out;
  // The title alone has over 100000 characters, so this holds only if it was cut.
  EXPECT_LT(run.out.size(), 1000u);
  // None of the raw sequences may survive anywhere in the output. A plain newline is not in the
  // list because the listing uses it between lines. On failure the sequence is itself printed
  // escaped.
  for (const char* hidden : {"\x1b", "\x07", "\r", "\xc2\x9b", "\xe2\x80\xae"}) {
    EXPECT_EQ(run.out.find(hidden), std::string::npos) << PrintableText(hidden, 10);
  }
}

TEST_F(StoreCommand, UpdateNeedsAReachableServer) {
  // With the server option left empty there is nothing to contact, which counts as a usage error
  // with status 2.
  const CommandResult none = Quillmar({"store", "update", "--data-dir", data_dir_, "--server="});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("no level server is configured"), std::string::npos);

  // Nothing listens on this port, so the connection fails: status 1, with a warning that names the
  // full request address.
  const std::string unused = "https://127.0.0.1:" + std::to_string(testing::UnusedPort()) + "/";
  const CommandResult refused = Quillmar({"store", "update", "--data-dir", data_dir_, "--server", unused});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("warning: " + unused + "quillmar/s/update/0?v=1.2.0q => "), std::string::npos)
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(data_dir_) / "Levels.jlv"));

  // An unknown action and an option without its value are both usage errors.
  EXPECT_EQ(Quillmar({"store", "fly"}).status, 2);
  EXPECT_EQ(Quillmar({"store", "show", "--server-timeout"}).status, 2);
}

}  // namespace
}  // namespace quillmar::cli

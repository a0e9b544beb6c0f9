#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include <httplib.h>

#include "apps/run_command.h"
#include "levels/json_io.h"
#include "levels/level.h"
#include "levels/test_https_server.h"

namespace quillmar::cli {
namespace {

using testing::CommandResult;
using testing::Quillmar;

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
  const size_t first = run.out.find(")\n  C-CKWECZAUBSL  First belts (Quillmar)\n", basics);
  const size_t custom = run.out.find("\nCustom (0)\n");
  EXPECT_NE(basics, std::string::npos) << run.out;
  EXPECT_LT(basics, first);
  EXPECT_LT(first, custom);
  EXPECT_TRUE(run.err.empty()) << run.err;
}

TEST_F(StoreCommand, UpdatePrintsWhatChangedAndSavesTheStore) {
  testing::TestHttpsServer server(root_ / "server");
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
  const auto built_in = ReadJsonFile<LevelStore>(Level::GetBuiltInLevelsFileName());
  ASSERT_TRUE(built_in.value) << built_in.error;
  EXPECT_EQ(saved.value->levels.size(), built_in.value->levels.size());  // one added, one removed
}

TEST_F(StoreCommand, UpdateNeedsAReachableServer) {
  const CommandResult none = Quillmar({"store", "update", "--data-dir", data_dir_, "--server="});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("no level server is configured"), std::string::npos);

  const std::string unused = "https://127.0.0.1:" + std::to_string(testing::UnusedPort()) + "/";
  const CommandResult refused = Quillmar({"store", "update", "--data-dir", data_dir_, "--server", unused});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("warning: " + unused + "quillmar/s/update/0?v=1.2.0q => "), std::string::npos)
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(data_dir_) / "Levels.jlv"));

  EXPECT_EQ(Quillmar({"store", "fly"}).status, 2);
  EXPECT_EQ(Quillmar({"store", "show", "--server-timeout"}).status, 2);
}

}  // namespace
}  // namespace quillmar::cli

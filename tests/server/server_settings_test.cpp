#include <gtest/gtest.h>

#include "server/server_settings.h"

namespace quillmar::server {
namespace {

TEST(ServerFlags, ReadTheCommandLine) {
  std::string problem;
  const auto settings = ParseServerFlags({"--port", "0", "--data", "/srv/q", "--cert=/etc/c.pem", "--key", "/etc/k.pem",
                                          "--seed", "levels.json", "--hostname", "levels.example.org",
                                          "--hostname=10.0.0.5", "--base-path", "/games/quillmar/", "--threads", "4"},
                                         problem);
  ASSERT_TRUE(settings) << problem;
  EXPECT_EQ(settings->port, 0);
  EXPECT_EQ(settings->data_dir, "/srv/q");
  EXPECT_EQ(settings->DatabaseFile(), "/srv/q/levels.sqlite3");
  EXPECT_EQ(settings->certificate_file, "/etc/c.pem");
  EXPECT_EQ(settings->key_file, "/etc/k.pem");
  EXPECT_EQ(settings->seed_file, "levels.json");
  EXPECT_EQ(settings->host_names, (std::vector<std::string>{"levels.example.org", "10.0.0.5"}));
  EXPECT_EQ(settings->base_path, "/games/quillmar/");
  EXPECT_EQ(settings->threads, 4u);
  EXPECT_EQ(settings->bind_address, "0.0.0.0");
}

TEST(ServerFlags, RefuseWhatCannotRun) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "--data DIR is required"},
      {{"--data", "d", "--port", "70000"}, "bad value for --port: 70000"},
      {{"--data", "d", "--port", "80x"}, "bad value for --port: 80x"},
      {{"--data", "d", "--cert", "c.pem"}, "--cert and --key go together"},
      {{"--data", "d", "--base-path", "/levels/"}, "bad value for --base-path: /levels/"},
      {{"--data", "d", "--threads", "0"}, "bad value for --threads: 0"},
      {{"--data"}, "--data needs a value"},
      {{"--data", "d", "--verbose"}, "unknown argument --verbose"},
  };
  for (const auto& [args, expected] : cases) {
    std::string problem;
    EXPECT_FALSE(ParseServerFlags(args, problem)) << expected;
    EXPECT_EQ(problem, expected);
  }
  std::string problem = "x";
  EXPECT_FALSE(ParseServerFlags({"--help"}, problem));
  EXPECT_EQ(problem, "");
}

}  // namespace
}  // namespace quillmar::server

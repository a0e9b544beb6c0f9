/*
 * Checks how settings are gathered from three sources: a server URL brought to one form, flags cut
 * out of an argument vector, and environment variables that choose the data directory. The tests
 * share no fixture. The environment test changes the whole process, so it clears each variable
 * after use.
 */
#include <gtest/gtest.h>

#include "levels/settings.h"

namespace quillmar {
namespace {

TEST(Settings, TheServerAddressIsHttpsWithAPathEndingInQuillmar) {
  // A null base means the URL must be refused. Otherwise the suffix is added just where it is
  // needed: "/game/" becomes "/game/quillmar/", while "/quillmar" gains a slash alone.
  const struct {
    const char* url;
    const char* base;
  } cases[] = {
      {"https://levels.example", "https://levels.example/quillmar/"},
      {"https://levels.example/", "https://levels.example/quillmar/"},
      {"https://levels.example:8443/quillmar", "https://levels.example:8443/quillmar/"},
      {"https://levels.example/quillmar/", "https://levels.example/quillmar/"},
      {"https://levels.example/game/", "https://levels.example/game/quillmar/"},
      {"http://levels.example/quillmar/", nullptr},
      {"ftp://levels.example/", nullptr},
      {"https://", nullptr},
      {"https://levels.example/?x=1", nullptr},
  };
  for (const auto& c : cases) {
    std::string problem;
    const auto base = NormalizeServerUrl(c.url, problem);
    if (c.base == nullptr) {
      EXPECT_FALSE(base) << c.url;
      EXPECT_FALSE(problem.empty());
    } else {
      // Stops here on failure, because the next line dereferences the result.
      ASSERT_TRUE(base) << c.url << ": " << problem;
      EXPECT_EQ(*base, c.base);
    }
  }
}

TEST(Settings, FlagsAreTakenOutOfTheArguments) {
  LevelSettings settings;
  std::vector<std::string> args = {"show", "--data-dir", "/tmp/d", "--server=https://h/", "--resources=/r",
                                   "--server-certificate", "/c.pem", "--server-timeout", "1.5", "extra"};
  // The return value is the problem text, so false means that all flags were accepted.
  EXPECT_FALSE(settings.TakeFlags(args));
  EXPECT_EQ(args, (std::vector<std::string>{"show", "extra"}));
  EXPECT_EQ(settings.data_dir, "/tmp/d");
  EXPECT_EQ(settings.server_url, "https://h/");
  EXPECT_EQ(settings.resources_dir, "/r");
  EXPECT_EQ(settings.server_certificate, "/c.pem");
  // The flag takes fractional seconds: "1.5" is stored as 1500 ticks.
  EXPECT_EQ(settings.request_timeout.count(), 1500);
  // No flag set the connect timeout, yet it must not outlast the request.
  EXPECT_LE(settings.connect_timeout, settings.request_timeout);

  std::vector<std::string> missing = {"--server"};
  EXPECT_EQ(settings.TakeFlags(missing), "missing value after --server");
  std::vector<std::string> bad_time = {"--server-timeout", "soon"};
  EXPECT_TRUE(settings.TakeFlags(bad_time));
}

TEST(Settings, DataDirFollowsTheEnvironment) {
  ::setenv("QUILLMAR_DATA_DIR", "/tmp/quillmar-env", 1);
  EXPECT_EQ(LevelSettings::FromEnvironment().data_dir, "/tmp/quillmar-env");
  ::unsetenv("QUILLMAR_DATA_DIR");
  ::setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
  // This variable names a parent folder, so "quillmar" is appended. QUILLMAR_DATA_DIR above is
  // used as it stands.
  EXPECT_EQ(LevelSettings::FromEnvironment().data_dir, "/tmp/xdg/quillmar");
  ::unsetenv("XDG_DATA_HOME");
  // The test program runs inside the build tree of the source tree.
  EXPECT_TRUE(std::filesystem::exists(DefaultResourcesDir() / "levels" / "BuiltInLevels.json"));
}

}  // namespace
}  // namespace quillmar

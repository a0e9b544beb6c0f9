/*
 * The command line parser is tested here from both sides: argument lists that must give settings,
 * and lists that must be refused with an exact message. ParseServerFlags returns the settings or
 * none, and explains a refusal through its second argument. None together with an empty
 * explanation means that help was asked for, so a caller has to look at both. No server is started
 * and no database is opened.
 */
#include <gtest/gtest.h>

#include "server/server_settings.h"

namespace quillmar::server {
namespace {

TEST(ServerFlags, ReadTheCommandLine) {
  std::string problem;
  // Values are given in both forms, as a separate argument and after an equals sign, since both
  // must work for the same flag.
  const auto settings = ParseServerFlags({"--port", "0", "--data", "/srv/q", "--cert=/etc/c.pem", "--key", "/etc/k.pem",
                                          "--seed", "levels.json", "--hostname", "levels.example.org",
                                          "--hostname=10.0.0.5", "--base-path", "/games/quillmar/", "--threads", "4"},
                                         problem);
  ASSERT_TRUE(settings) << problem;
  // Port 0 has to pass the range check: it lets the system choose a free port, and the tests that
  // start a real server depend on it.
  EXPECT_EQ(settings->port, 0);
  EXPECT_EQ(settings->data_dir, "/srv/q");
  // Without --database the levels are kept in an SQLite file inside the data folder, so this path
  // follows from --data alone.
  EXPECT_EQ(settings->Database().Describe(), "sqlite:/srv/q/levels.sqlite3");
  EXPECT_EQ(settings->certificate_file, "/etc/c.pem");
  EXPECT_EQ(settings->key_file, "/etc/k.pem");
  EXPECT_EQ(settings->seed_file, "levels.json");
  // Each --hostname adds a name to the list and does not replace the one before; the order of the
  // command line is kept.
  EXPECT_EQ(settings->host_names, (std::vector<std::string>{"levels.example.org", "10.0.0.5"}));
  EXPECT_EQ(settings->base_path, "/games/quillmar/");
  EXPECT_EQ(settings->threads, 4u);
  // No --bind was given above, so this is the default: all IPv4 interfaces of the machine.
  EXPECT_EQ(settings->bind_address, "0.0.0.0");
}

TEST(ServerFlags, NameTheDatabase) {
  // For SQLite the "sqlite:" prefix is cut off and the path is the target. A PostgreSQL address is
  // kept whole, scheme and query included, and both spellings of the scheme are accepted.
  const std::vector<std::pair<std::vector<std::string>, DatabaseLocation>> cases = {
      {{"--data", "d", "--database", "sqlite:/var/q.db"}, {DatabaseLocation::Engine::Sqlite, "/var/q.db"}},
      {{"--data", "d", "--database", "postgresql://quillmar@db.example.org:5433/levels?sslmode=verify-full"},
       {DatabaseLocation::Engine::Postgres, "postgresql://quillmar@db.example.org:5433/levels?sslmode=verify-full"}},
      {{"--data", "d", "--database=postgres:///levels?host=/run/postgresql"},
       {DatabaseLocation::Engine::Postgres, "postgres:///levels?host=/run/postgresql"}},
      // A migration needs no data folder.
      {{"--migrate-from", "sqlite:old.sqlite3", "--database", "postgresql:///levels"},
       {DatabaseLocation::Engine::Postgres, "postgresql:///levels"}},
  };
  for (const auto& [args, expected] : cases) {
    std::string problem;
    const auto settings = ParseServerFlags(args, problem);
    ASSERT_TRUE(settings) << problem;
    // The comparison covers engine and target together, so a right path under the wrong engine
    // fails too.
    EXPECT_EQ(settings->Database(), expected) << expected.target;
  }
}

TEST(ServerFlags, RefuseWhatCannotRun) {
  // Numbers must be valid as a whole and in range: 70000 is above the highest port, 65535, and 80x
  // must not be read as 80. Other cases hold flags that make sense only in pairs, such as --cert
  // without --key, or a migration that lacks a target or would copy a database onto itself.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "--data DIR is required"},
      {{"--data", "d", "--port", "70000"}, "bad value for --port: 70000"},
      {{"--data", "d", "--port", "80x"}, "bad value for --port: 80x"},
      {{"--data", "d", "--cert", "c.pem"}, "--cert and --key go together"},
      {{"--data", "d", "--base-path", "/levels/"}, "bad value for --base-path: /levels/"},
      {{"--data", "d", "--threads", "0"}, "bad value for --threads: 0"},
      {{"--data"}, "--data needs a value"},
      {{"--data", "d", "--verbose"}, "unknown argument --verbose"},
      {{"--data", "d", "--database", "levels.sqlite3"}, "--database: a database is sqlite:PATH or postgresql://..."},
      {{"--data", "d", "--database", "sqlite:"}, "--database: sqlite: needs the path of the database file"},
      {{"--data", "d", "--database", "postgresql://db/levels?nosuchkey=1"},
       "--database: not a PostgreSQL connection string: invalid URI query parameter: \"nosuchkey\""},
      {{"--migrate-from", "sqlite:a"}, "--migrate-from needs the --database to copy into"},
      {{"--data", "d", "--trusted-proxy", "nginx.local"}, "bad value for --trusted-proxy: nginx.local"},
      {{"--migrate-from", "sqlite:a", "--database", "sqlite:a"}, "--migrate-from and --database are one database"},
  };
  for (const auto& [args, expected] : cases) {
    std::string problem;
    EXPECT_FALSE(ParseServerFlags(args, problem)) << expected;
    // The message is compared in full, so any new wording in the parser has to be repeated in the
    // table above.
    EXPECT_EQ(problem, expected);
  }
  // A password on the command line is refused, and the refusal does not
  // repeat it.
  for (const char* with_password :
       {"postgresql://quillmar:hunter2@db/levels", "postgresql://db/levels?password=hunter2"}) {
    // A password can stand in two places of such an address, after the user name or as a query
    // parameter, and both have to be caught.
    std::string problem;
    EXPECT_FALSE(ParseServerFlags({"--data", "d", "--database", with_password}, problem)) << with_password;
    // The refusal must also name the way that does work, a password file, so that the user is not
    // left without one.
    EXPECT_NE(problem.find("password file (PGPASSFILE)"), std::string::npos) << problem;
    EXPECT_EQ(problem.find("hunter2"), std::string::npos) << problem;
  }

  // The text starts out filled so that the check below proves the parser empties it, and does not
  // merely leave it alone.
  std::string problem = "x";
  EXPECT_FALSE(ParseServerFlags({"--help"}, problem));
  EXPECT_EQ(problem, "");
}

}  // namespace
}  // namespace quillmar::server

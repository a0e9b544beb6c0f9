/*
 * Calls the request handlers in process, without HTTP, and judges them by their reply, by what an
 * update then hands out and by a dump of the database. The fixture's helpers build the request
 * bodies, and each test runs once per database engine. Steps within a test build on each other:
 * levels and results that change take revisions, and later expectations count on those numbers.
 * For a refusal the dump is taken before the request and compared after it.
 */
#include <gtest/gtest.h>

#include "levels/json_io.h"
#include "server/server_fixture.h"

namespace quillmar::server {
namespace {

using testing::HandlersTest;
using testing::kOtherDevice;
using testing::kOwnerDevice;
using testing::ModCodenames;
using testing::ParseUpdate;
using testing::RemovalBody;
using testing::ScoreBody;
using testing::UploadableLevel;
using testing::UploadBody;

constexpr const char* kLevel = "C-ABCDEFGHIJK";

// The status alone does not tell: a request that can be read but breaks a rule is refused with 200
// too.
bool IsOk(const Reply& reply) { return reply.status == 200 && reply.body.rfind("OK:", 0) == 0 && !reply.refused; }

class Handlers : public HandlersTest {
 protected:
  Reply Upload(const LevelFile& level) const { return handlers_->Upload(UploadBody(level)); }
  // A removal goes through the same handler as an upload; only the body differs.
  Reply Remove(const std::string& codename, const std::string& ident) const {
    return handlers_->Upload(RemovalBody(codename, ident));
  }
  Reply Score(const std::string& codename, const std::string& ident, int ncycles, int nblocks) const {
    return handlers_->AddScore(ScoreBody(codename, ident, ncycles, nblocks));
  }
  StoreUpdate UpdateSince(int64_t revision) const { return ParseUpdate(handlers_->Update(std::to_string(revision))); }

  // A refused request answers with one line starting "✖ " and leaves every
  // table as it was.
  void ExpectRefusedUnchanged(const Reply& reply, int status, const std::string& before, const std::string& what) {
    // The reply is an argument, so the request has run by the time Dump is called below, while
    // `before` must have been taken ahead of it.
    EXPECT_EQ(reply.status, status) << what << ": " << reply.body;
    EXPECT_TRUE(reply.refused) << what;
    EXPECT_EQ(reply.body.rfind("✖ ", 0), 0u) << what << ": " << reply.body;
    EXPECT_EQ(reply.body.find('\n'), std::string::npos) << what;
    EXPECT_EQ(Dump(), before) << what;
  }
};

TEST_P(Handlers, AnUploadIsFiledInTheWorkshopWithoutItsUploadersIdentity) {
  SeedStore({"B-FIRSTSTEPS1"});
  LevelFile level = UploadableLevel(kLevel, kOwnerDevice);
  level.category = "Tutorial";  // claimed, not granted
  const Reply reply = Upload(level);
  EXPECT_TRUE(IsOk(reply)) << reply.body;
  EXPECT_EQ(reply.body, "OK: \"Ring\" is published in the Workshop.");

  const StoreUpdate update = UpdateSince(0);
  // One revision for the seeded level and one for the upload.
  EXPECT_EQ(update.revision, 2);
  ASSERT_EQ(ModCodenames(update), (std::vector<std::string>{"B-FIRSTSTEPS1", kLevel}));
  const LevelFile& filed = *update.mod_levels[1];
  EXPECT_EQ(filed.category, "Workshop");
  EXPECT_EQ(filed.ident, "");
  // Workshop levels sort after those of the store.
  EXPECT_GT(filed.cat_sort, update.mod_levels[0]->cat_sort);
  EXPECT_EQ(filed.title, "Ring");
  EXPECT_EQ(filed.blocks, level.blocks);
  EXPECT_EQ(filed.title_sort, level.title_sort);
  // Nor its plain digest, which a search of identities could match.
  EXPECT_EQ(Dump().find(kOwnerDevice), std::string::npos);
  EXPECT_EQ(Dump().find(UnkeyedDeviceDigest(kOwnerDevice)), std::string::npos);
  // Shows that the dump does contain the owner, in keyed form; without this the two searches above
  // would also pass on a dump that left owners out.
  EXPECT_NE(Dump().find(digester_.Of(kOwnerDevice)), std::string::npos);
  EXPECT_NE(digester_.Of(kOwnerDevice), DeviceDigester(DeviceDigester::Key{9}).Of(kOwnerDevice));
}

TEST_P(Handlers, KeyingAnOlderDatabaseKeepsItsOwnersAndResults) {
  // A database of a server that kept the plain SHA-256 of identities.
  SeedStore({"B-FIRSTSTEPS1"});
  // Goes straight to the database with the plain digest, past the handlers, which would file the
  // keyed one.
  ASSERT_EQ(database_->Publish(UploadableLevel(kLevel, ""), UnkeyedDeviceDigest(kOwnerDevice)),
            LevelDatabase::Outcome::Published);
  ASSERT_TRUE(database_->AddScore("B-FIRSTSTEPS1", UnkeyedDeviceDigest(kOwnerDevice), 30, 8));
  EXPECT_FALSE(database_->DeviceDigestsKeyed());
  // Works from digest to digest, as the database holds no identities to start from. OfUnkeyed of
  // the plain digest has to equal Of of the identity, or the owner's upload further down would be
  // refused.
  database_->KeyDeviceDigests("check of the key", [&](const std::string& digest) { return digester_.OfUnkeyed(digest); });
  EXPECT_TRUE(database_->DeviceDigestsKeyed());
  EXPECT_EQ(Dump().find(UnkeyedDeviceDigest(kOwnerDevice)), std::string::npos);
  // Once only: a second call with the same key changes nothing, and a server
  // with another key (of a shared database) is refused.
  const std::string keyed = Dump();
  // Had this callback's results been stored, every digest would now read "wrong" and the dump
  // would differ.
  database_->KeyDeviceDigests("check of the key", [](const std::string&) { return std::string("wrong"); });
  EXPECT_EQ(Dump(), keyed);
  EXPECT_THROW(database_->KeyDeviceDigests("check of another key", [](const std::string& d) { return d; }),
               DatabaseError);
  EXPECT_EQ(Dump(), keyed);

  // The keyed owner still decides: another device is turned away, and the first one may update its
  // level.
  EXPECT_NE(Upload(UploadableLevel(kLevel, kOtherDevice)).body.find("another device"), std::string::npos);
  EXPECT_EQ(Upload(UploadableLevel(kLevel, kOwnerDevice, "Ring, kept")).body,
            "OK: \"Ring, kept\" is updated in the Workshop.");
  // The same device's better result replaces its old one: still one result.
  EXPECT_EQ(Score("B-FIRSTSTEPS1", kOwnerDevice, 20, 8).body, "OK:000200000000000000000001000100000000000000010000");
}

TEST_P(Handlers, OnlyTheFirstUploaderMayReplaceOrRemoveALevel) {
  ASSERT_TRUE(IsOk(Upload(UploadableLevel(kLevel, kOwnerDevice))));
  const Reply replaced = Upload(UploadableLevel(kLevel, kOwnerDevice, "Ring, second edition", 2));
  EXPECT_EQ(replaced.body, "OK: \"Ring, second edition\" is updated in the Workshop.");
  // The same level again changes nothing and takes no revision.
  const std::string filed = Dump();
  const Reply again = Upload(UploadableLevel(kLevel, kOwnerDevice, "Ring, second edition", 2));
  EXPECT_EQ(again.body, "OK: \"Ring, second edition\" is in the Workshop as it is.");
  EXPECT_EQ(Dump(), filed);

  const std::string before = Dump();
  ExpectRefusedUnchanged(Upload(UploadableLevel(kLevel, kOtherDevice, "Stolen")), 200, before, "replace by another");
  ExpectRefusedUnchanged(Remove(kLevel, kOtherDevice), 200, before, "remove by another");
  EXPECT_NE(Remove(kLevel, kOtherDevice).body.find("another device"), std::string::npos);

  const int64_t before_removal = UpdateSince(0).revision;
  EXPECT_EQ(Remove(kLevel, kOwnerDevice).body, "OK: the level is removed from the Workshop.");
  // A game that already has the level is told to drop it by a "-" before the codename. An update
  // from 0 leaves the removed level out altogether, as the next line checks.
  EXPECT_EQ(ModCodenames(UpdateSince(before_removal)), (std::vector<std::string>{std::string("-") + kLevel}));
  EXPECT_TRUE(UpdateSince(0).mod_levels.empty());
  EXPECT_TRUE(IsOk(Remove(kLevel, kOwnerDevice)));  // already removed: nothing to do

  // The owner stays the owner of a removed codename.
  const std::string removed = Dump();
  ExpectRefusedUnchanged(Upload(UploadableLevel(kLevel, kOtherDevice)), 200, removed, "republish by another");
  // "published" and not "updated", because the level was gone; the ownership outlived it.
  EXPECT_EQ(Upload(UploadableLevel(kLevel, kOwnerDevice)).body, "OK: \"Ring\" is published in the Workshop.");
  EXPECT_EQ(ModCodenames(UpdateSince(0)), (std::vector<std::string>{kLevel}));
}

TEST_P(Handlers, StoreLevelsCannotBeReplacedOrRemovedByUploads) {
  // This codename has the form uploads must have, so the refusal comes from the level belonging to
  // the store and not from the codename check.
  SeedStore({"C-STORELEVELS"});
  const std::string before = Dump();
  const Reply replace = Upload(UploadableLevel("C-STORELEVELS", kOwnerDevice));
  ExpectRefusedUnchanged(replace, 200, before, "replace");
  EXPECT_NE(replace.body.find("store level"), std::string::npos);
  ExpectRefusedUnchanged(Remove("C-STORELEVELS", kOwnerDevice), 200, before, "remove");
  ExpectRefusedUnchanged(Remove("C-NOSUCHLEVEL", kOwnerDevice), 200, before, "remove unknown");
}

TEST_P(Handlers, UpdatesHandOutWhatChangedAfterTheRevision) {
  EXPECT_EQ(UpdateSince(0).revision, 0);  // an empty server
  SeedStore({"B-FIRSTSTEPS1", "B-LONGBELT001"});
  ASSERT_TRUE(IsOk(Upload(UploadableLevel(kLevel, kOwnerDevice))));
  const StoreUpdate all = UpdateSince(0);
  // Two seeded levels and one upload, each with a revision of its own. The update from 2 below
  // therefore brings the upload alone: the given revision itself is not included.
  EXPECT_EQ(all.revision, 3);
  // Nothing new: the current revision, so the game keeps it.
  EXPECT_EQ(UpdateSince(3).revision, 3);
  EXPECT_TRUE(UpdateSince(3).mod_levels.empty());
  EXPECT_EQ(ModCodenames(UpdateSince(2)), (std::vector<std::string>{kLevel}));
  // A revision this server never reached (a reset database, another
  // server) gets everything.
  EXPECT_EQ(ModCodenames(UpdateSince(77)), ModCodenames(all));
  EXPECT_EQ(UpdateSince(77).revision, 3);

  // Revisions past 32 bits are still revisions this server may reach.
  EXPECT_EQ(ModCodenames(UpdateSince(9999999999)), ModCodenames(all));
  // The whole text must be a plain decimal number of 0 or more. The one with twenty digits is past
  // the largest 64-bit integer, unlike 9999999999 above.
  for (const char* bad : {"", "-1", "abc", "1x", " 1", "99999999999999999999", "0x10"}) {
    const Reply reply = handlers_->Update(bad);
    EXPECT_EQ(reply.status, 400) << bad;
    EXPECT_TRUE(reply.refused) << bad;
  }
}

TEST_P(Handlers, ScoresKeepEachDevicesBestAndAnswerTheStatistics) {
  SeedStore({"B-FIRSTSTEPS1", "B-LONGBELT001"});
  // Taken after seeding, so that updates from here show what the score reports changed and no
  // levels.
  const int64_t seeded = UpdateSince(0).revision;
  // Cycles have width 0005, so 30 falls in the sixth count (30 / 5); blocks have width 0001, so 8
  // falls in the eighth.
  EXPECT_EQ(Score("B-FIRSTSTEPS1", kOwnerDevice, 30, 8).body, "OK:000500000000000100000000000100000000000000010000");
  // Worse cycles, better blocks: each best is kept on its own.
  EXPECT_TRUE(IsOk(Score("B-FIRSTSTEPS1", kOwnerDevice, 45, 6)));
  const Reply second = Score("B-FIRSTSTEPS1", kOtherDevice, 12, 20);
  ASSERT_TRUE(IsOk(second));
  // Cycles 30 and 12 (width 5: buckets 6 and 3), blocks 6 and 20 (width 2:
  // buckets 3 and 10).
  EXPECT_EQ(second.body, "OK:000500000100000100000000000200000100000000000001");

  const StoreUpdate update = UpdateSince(seeded);
  EXPECT_TRUE(update.mod_levels.empty());
  // An entry is the codename directly followed by the 48 digits of the reply; substr(3) cuts off
  // "OK:".
  EXPECT_EQ(update.scores, "B-FIRSTSTEPS1" + second.body.substr(3));
  // A report that changes nothing takes no revision.
  const int64_t revision = UpdateSince(0).revision;
  // 13 cycles and 21 blocks are both worse than this device's 12 and 20, so neither best moves.
  EXPECT_TRUE(IsOk(Score("B-FIRSTSTEPS1", kOtherDevice, 13, 21)));
  EXPECT_EQ(UpdateSince(0).revision, revision);

  EXPECT_TRUE(IsOk(Score("B-LONGBELT001", kOwnerDevice, 7, 7)));
  // Entries are separated by one blank. The second level's only result, 7 and 7, lies in the
  // seventh count of both halves at width 1.
  const std::string all_scores = "B-FIRSTSTEPS1" + second.body.substr(3) + " B-LONGBELT001" +
                                 "000100000000000001000000000100000000000001000000";
  EXPECT_EQ(UpdateSince(0).scores, all_scores);
  // A game that restarts knows no statistics: every update brings them all,
  // also one from the current revision.
  const StoreUpdate unchanged = UpdateSince(UpdateSince(0).revision);
  EXPECT_TRUE(unchanged.mod_levels.empty());
  EXPECT_EQ(unchanged.scores, all_scores);
  EXPECT_EQ(Dump().find(kOtherDevice), std::string::npos);
}

TEST_P(Handlers, EachAddressGetsFewNewDevicesAndAFewReportsAMinute) {
  SeedStore({"B-FIRSTSTEPS1"});
  ServerLimits limits;
  limits.new_devices_per_hour = 2;
  limits.reports_per_minute = 4;
  // New handlers over the same database and with the same digester, so only the limits differ and
  // devices already stored are still recognised.
  handlers_ = std::make_unique<RequestHandlers>(*database_, limits, digester_);
  const auto score = [&](const std::string& ident, const char* client) {
    return handlers_->AddScore(ScoreBody("B-FIRSTSTEPS1", ident, 30, 8), client);
  };
  EXPECT_TRUE(IsOk(score("newdevicenumber1", "192.0.2.7")));
  EXPECT_TRUE(IsOk(score("newdevicenumber2", "192.0.2.7")));
  // Made-up identities: the third new one from the address is refused and
  // changes nothing; a device the server knows goes on.
  const std::string before = Dump();
  ExpectRefusedUnchanged(score("newdevicenumber3", "192.0.2.7"), 200, before, "third new device");
  // Refused reports use up the allowance as well: two accepted and two refused make the four of
  // this minute.
  EXPECT_NE(score("newdevicenumber4", "192.0.2.7").body.find("new devices"), std::string::npos);
  // The fourth report of the minute was the refused one above; the fifth is over.
  const Reply over = score("newdevicenumber1", "192.0.2.7");
  EXPECT_NE(over.body.find("too many uploads and score reports"), std::string::npos) << over.body;
  // Uploads and score reports draw on one allowance.
  EXPECT_NE(handlers_->Upload(UploadBody(UploadableLevel(kLevel, "newdevicenumber1")), "192.0.2.7").body.find(
                "too many"),
            std::string::npos);
  // Another address has its own allowance; in-process callers have none.
  EXPECT_TRUE(IsOk(score("newdevicenumber3", "198.51.100.1")));
  EXPECT_TRUE(IsOk(handlers_->AddScore(ScoreBody("B-FIRSTSTEPS1", "newdevicenumber5", 9, 9))));
}

TEST_P(Handlers, AReplacedLevelComesWithItsStatistics) {
  ASSERT_TRUE(IsOk(Upload(UploadableLevel(kLevel, kOwnerDevice))));
  const Reply score = Score(kLevel, kOwnerDevice, 10, 2);
  ASSERT_TRUE(IsOk(score));
  // Taken after the score, so the score itself is older than the update asked for below and must
  // still come with the replaced level.
  const int64_t scored = UpdateSince(0).revision;
  ASSERT_TRUE(IsOk(Upload(UploadableLevel(kLevel, kOwnerDevice, "Ring, fixed"))));
  // The game replaces its record by the one sent, which holds no statistics.
  const StoreUpdate update = UpdateSince(scored);
  EXPECT_EQ(ModCodenames(update), (std::vector<std::string>{kLevel}));
  EXPECT_EQ(update.scores, kLevel + score.body.substr(3));
}

TEST_P(Handlers, AWorkshopLevelsResultsEndWithIt) {
  ASSERT_TRUE(IsOk(Upload(UploadableLevel(kLevel, kOwnerDevice))));
  ASSERT_TRUE(IsOk(Score(kLevel, kOwnerDevice, 10, 2)));
  ASSERT_TRUE(IsOk(Remove(kLevel, kOwnerDevice)));
  const std::string before = Dump();
  // The codename keeps its owner after a removal, but it takes no results until the level is
  // published again.
  ExpectRefusedUnchanged(Score(kLevel, kOwnerDevice, 10, 2), 200, before, "score of a removed level");
  ASSERT_TRUE(IsOk(Upload(UploadableLevel(kLevel, kOwnerDevice))));
  // Publishing again starts from nothing: the result of 10 cycles and 2 blocks does not come back.
  EXPECT_EQ(UpdateSince(0).scores, "");
}

TEST_P(Handlers, BadInputIsRefusedWithAReasonAndChangesNothing) {
  SeedStore({"B-FIRSTSTEPS1"});
  ASSERT_TRUE(IsOk(Upload(UploadableLevel(kLevel, kOwnerDevice))));
  ASSERT_TRUE(IsOk(Score("B-FIRSTSTEPS1", kOwnerDevice, 10, 2)));
  // The store level, the upload and the result are all in place here, so a change to any of them
  // by a refused request would show.
  const std::string before = Dump();

  // The codenames of these levels have the right form, so each is refused for the one field that
  // is wrong. The block lists fail in different ways: here two blocks share a cell, while the next
  // one fills a box of 201 * 201 = 40401 cells.
  LevelFile undecodable = UploadableLevel("C-UNDECODABLE", kOwnerDevice);
  undecodable.blocks = {114, 0, 0, 0, 114, 0, 0, 0};
  LevelFile too_many = UploadableLevel("C-TOOMANYBLKS", kOwnerDevice);
  too_many.blocks = {114, 0, 0, 0, 0, 200, 200, 0};
  LevelFile no_ident = UploadableLevel("C-NOIDENTHERE", "");
  LevelFile unnamed = UploadableLevel("C-UNNAMEDLEVL", kOwnerDevice, "Unnamed");
  LevelFile control = UploadableLevel("C-CONTROLCHAR", kOwnerDevice, "Ring\x1b[2J");
  // Opening brackets only, 5000 levels deep: the answer has to be a refusal and not an exhausted
  // stack.
  std::string deep(5000, '[');

  struct Case {
    const char* what;
    bool upload;  // else a score report
    std::string body;
    int status;
  };
  // 400 is for a body that cannot be read as the record, 413 for one that is too long, and 200 for
  // a readable one that breaks a rule. 4294967296 is 2 to the 32nd, too big for a 32-bit integer.
  // The oversized bodies are one byte over the limit and no valid JSON either, so 413 shows that
  // the length is checked first.
  const std::vector<Case> cases = {
      {"malformed JSON", true, "{\"codename\": \"C-ABCDEFGHIJK\",", 400},
      {"not an object", true, "[1, 2, 3]", 400},
      {"wrong type", true, R"({"codename": "C-ABCDEFGHIJK", "ident": "abcdefghijklmnop", "blocks": "many"})", 400},
      {"integer out of range", true, R"({"codename": "C-ABCDEFGHIJK", "blocks": [4294967296, 0, 0, 0]})", 400},
      {"invalid UTF-8", true, "{\"codename\": \"C-ABCDEFGHIJK\", \"title\": \"\xff\xfe\"}", 400},
      {"deep nesting", true, deep, 400},
      {"empty body", true, "", 400},
      {"oversized body", true, std::string(limits_.max_body_bytes + 1, ' '), 413},
      {"path separators", true, UploadBody(UploadableLevel("../../etc/pas", kOwnerDevice)), 200},
      {"SQL quotes", true, UploadBody(UploadableLevel("C-AB'; DROP T", kOwnerDevice)), 200},
      {"SQL quotes in a removal", true, RemovalBody("x' OR '1'='1", kOwnerDevice), 200},
      {"undecodable blocks", true, UploadBody(undecodable), 200},
      {"too many blocks", true, UploadBody(too_many), 200},
      {"no identity", true, UploadBody(no_ident), 200},
      {"unnamed", true, UploadBody(unnamed), 200},
      {"control characters", true, UploadBody(control), 200},
      {"malformed score", false, "{\"codename\": 12}", 400},
      {"negative score", false, ScoreBody("B-FIRSTSTEPS1", kOwnerDevice, -5, 2), 200},
      {"zero blocks", false, ScoreBody("B-FIRSTSTEPS1", kOwnerDevice, 5, 0), 200},
      {"too many cycles", false, ScoreBody("B-FIRSTSTEPS1", kOwnerDevice, 1000000, 2), 200},
      {"unknown level", false, ScoreBody("B-NOSUCHLEVEL", kOwnerDevice, 5, 2), 200},
      {"hostile codename", false, ScoreBody("B-FIRST'--", kOwnerDevice, 5, 2), 200},
      {"score without identity", false, ScoreBody("B-FIRSTSTEPS1", "", 5, 2), 200},
      {"oversized score", false, std::string(limits_.max_body_bytes + 1, '{'), 413},
  };
  // All cases share one dump, so a change made by any of them also fails those after it.
  for (const Case& c : cases) {
    const Reply reply = c.upload ? handlers_->Upload(c.body) : handlers_->AddScore(c.body);
    ExpectRefusedUnchanged(reply, c.status, before, c.what);
  }
}

// Without this the tests above would have no engine to run on; EngineName makes the engine part of
// each test's name.
INSTANTIATE_TEST_SUITE_P(Databases, Handlers, testing::BothEngines(), testing::EngineName);

}  // namespace
}  // namespace quillmar::server

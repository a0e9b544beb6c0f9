/*
 * Keeps levels, device results and derived statistics in SQL tables, with one counter in
 * server_state numbering the changes. Public methods borrow a connection from the pool; the ones
 * that write, or that need several reads to agree, also open a transaction, and the helpers in the
 * unnamed namespace run inside it. Writers look at the filed state first, leave early when nothing
 * would change, and take a revision only when a level or its statistics really change. UpdateSince
 * then selects levels by that revision. The constructor sets up the schema before other work, so
 * the rest relies on the single server_state row being there.
 */
#include "server/level_database.h"

#include <algorithm>
#include <charconv>

#include "levels/json_io.h"
#include "server/score_stats.h"
#include "server/sqlite_db.h"

namespace quillmar::server {
namespace {

// Written in the SQL that SQLite and PostgreSQL share.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS schema_version (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  version INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS server_state (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  revision BIGINT NOT NULL,
  workshop_cat_sort DOUBLE PRECISION NOT NULL,
  keyed_digests INTEGER NOT NULL DEFAULT 0,
  -- A digest of the servers' device key (nothing to search the key with),
  -- so that a server with another key refuses to start.
  device_key_check TEXT
);
INSERT INTO server_state (id, revision, workshop_cat_sort) VALUES (1, 0, 1000) ON CONFLICT (id) DO NOTHING;
-- One row per codename ever filed. A removed level keeps its row (with an
-- empty block list) so that its owner stays its owner and updates can
-- announce the removal. owner is NULL for store levels.
CREATE TABLE IF NOT EXISTS levels (
  codename TEXT PRIMARY KEY,
  owner TEXT,
  revision BIGINT NOT NULL,
  removed INTEGER NOT NULL DEFAULT 0,
  record TEXT NOT NULL,
  block_count INTEGER NOT NULL DEFAULT 0  -- block records (four integers) in the record
);
CREATE INDEX IF NOT EXISTS levels_by_revision ON levels (revision);
-- Each device's best results of a level.
CREATE TABLE IF NOT EXISTS results (
  codename TEXT NOT NULL REFERENCES levels (codename),
  device TEXT NOT NULL,
  ncycles INTEGER NOT NULL,
  nblocks INTEGER NOT NULL,
  PRIMARY KEY (codename, device)
);
CREATE TABLE IF NOT EXISTS statistics (
  codename TEXT PRIMARY KEY REFERENCES levels (codename),
  stats TEXT NOT NULL,
  revision BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS statistics_by_revision ON statistics (revision);
-- The counts each level's statistics are made from (ResultCounts, cycles
-- then blocks), kept up to date report by report. A level with results but
-- no row (a database made before the counts were kept) gets one from its
-- results at its next report.
CREATE TABLE IF NOT EXISTS result_counts (
  codename TEXT PRIMARY KEY REFERENCES levels (codename),
  cycles TEXT NOT NULL,
  blocks TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS results_by_device ON results (device);
CREATE INDEX IF NOT EXISTS levels_by_owner ON levels (owner);
)sql";

// The version of the tables above: 2 since device digests are keyed and
// the Workshop has quotas. A database made before versions were kept is
// brought to it (AddMissingColumns).
constexpr int64_t kSchemaVersion = 2;

// The tables that hold a community's data, each after the tables its rows
// refer to, so that they can be copied in this order.
constexpr const char* kDataTables[] = {"server_state", "levels", "results", "statistics", "result_counts"};

// Declared ahead of its definition because AddMissingColumns has to parse stored records to count
// their blocks.
std::shared_ptr<LevelFile> ParseStoredLevel(const std::string& record);

// The columns added since the first version of the tables; the first
// version exists in SQLite files only (PostgreSQL came later).
void AddMissingColumns(Database& db) {
  // Device digests keyed with the servers' own key.
  if (!db.HasColumn("server_state", "keyed_digests")) {
    // ALTER TABLE appends at the end of the table, and kSchema lists the added columns last and in
    // this same order. CopyFrom inserts by position, so an upgraded table and a new one must keep
    // the same column order.
    db.Execute("ALTER TABLE server_state ADD COLUMN keyed_digests INTEGER NOT NULL DEFAULT 0");
  }
  if (!db.HasColumn("server_state", "device_key_check")) {
    // Left NULL, which KeyDeviceDigests takes as "no check stored yet" and fills in.
    db.Execute("ALTER TABLE server_state ADD COLUMN device_key_check TEXT");
  }
  // The Workshop's quotas count blocks.
  if (!db.HasColumn("levels", "block_count")) {
    // The default of 0 would be wrong for levels already filed, so the counts are worked out from
    // their records below. This happens once, as the column exists afterwards.
    db.Execute("ALTER TABLE levels ADD COLUMN block_count INTEGER NOT NULL DEFAULT 0");
    // The counts are gathered in full before the first UPDATE, so that no row of the table is
    // changed while the SELECT is still stepping through it.
    std::vector<std::pair<std::string, int64_t>> counts;
    Statement levels = db.Prepare("SELECT codename, record FROM levels");
    while (levels.Step()) {
      // Four integers make one block record: a list of 12 integers counts as 3 blocks.
      counts.emplace_back(levels.Text(0), static_cast<int64_t>(ParseStoredLevel(levels.Text(1))->blocks.size() / 4));
    }
    for (const auto& [codename, count] : counts) {
      db.Prepare("UPDATE levels SET block_count = ?2 WHERE codename = ?1").Bind(1, codename).Bind(2, count).Run();
    }
  }
}

// Must run inside a transaction. kSchema comes first: it creates the tables in full on a new
// database and leaves existing ones alone, so AddMissingColumns finds work only in older tables.
void CreateOrCheckSchema(Database& db) {
  db.Execute(kSchema);
  AddMissingColumns(db);
  // DO NOTHING keeps a version that is already stored, so a newer number survives to be seen by
  // the check below.
  db.Prepare("INSERT INTO schema_version (id, version) VALUES (1, ?1) ON CONFLICT (id) DO NOTHING")
      .Bind(1, kSchemaVersion)
      .Run();
  Statement read = db.Prepare("SELECT version FROM schema_version WHERE id = 1");
  read.Step();
  const int64_t version = read.Int(0);
  if (version > kSchemaVersion) {
    throw DatabaseError("the database has tables of version " + std::to_string(version) +
                        ", made by a newer quillmar-server; this one knows version " + std::to_string(kSchemaVersion));
  }
}

// Inside a writing transaction: the revision of the change being made.
int64_t NextRevision(Database& db) {
  // The increment comes before the read, so the value read is this transaction's own: with 7
  // stored, the change gets 8. Reading first could give two writers the same number.
  db.Prepare("UPDATE server_state SET revision = revision + 1 WHERE id = 1").Run();
  Statement read = db.Prepare("SELECT revision FROM server_state WHERE id = 1");
  read.Step();
  return read.Int(0);
}

// Kept as a double in the table and narrowed here to the float type that LevelFile::cat_sort is
// compared and assigned with.
float ReadWorkshopCatSort(Database& db) {
  Statement read = db.Prepare("SELECT workshop_cat_sort FROM server_state WHERE id = 1");
  read.Step();
  return static_cast<float>(read.Real(0));
}

// Only reads the counter; NextRevision is the one that moves it. Without a row it gives 0, the
// value of a database where nothing was filed.
int64_t ReadRevision(Database& db) {
  Statement read = db.Prepare("SELECT revision FROM server_state WHERE id = 1");
  return read.Step() ? read.Int(0) : 0;
}

// What the levels table says of one codename. The defaults describe a codename with no row. An
// empty owner means either no row or a store level, so code that must tell these apart checks
// `exists` first.
struct Filed {
  bool exists = false;
  bool removed = false;
  std::optional<std::string> owner;
  std::string record;
};

// Finds removed levels too, with `removed` set; callers decide what a removed row means to them.
Filed FindLevel(Database& db, const std::string& codename) {
  Statement find = db.Prepare("SELECT owner, removed, record FROM levels WHERE codename = ?1");
  find.Bind(1, codename);
  Filed filed;
  if (!find.Step()) return filed;
  filed.exists = true;
  if (!find.IsNull(0)) filed.owner = find.Text(0);
  filed.removed = find.Int(1) != 0;
  filed.record = find.Text(2);
  return filed;
}

// Inserts the level or overwrites its row. The caller has already checked ownership and taken the
// revision.
void FileLevel(Database& db, const std::string& codename, const std::optional<std::string>& owner,
               int64_t revision, bool removed, const std::string& record, int64_t block_count = 0) {
  // The update part leaves owner out on purpose: whoever filed a codename first stays its owner,
  // and ?2 counts only for a new row.
  Statement upsert = db.Prepare(
      "INSERT INTO levels (codename, owner, revision, removed, record, block_count) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
      "ON CONFLICT (codename) DO UPDATE SET revision = ?3, removed = ?4, record = ?5, block_count = ?6");
  upsert.Bind(1, codename);
  if (owner) {
    upsert.Bind(2, *owner);
  } else {
    upsert.BindNull(2);
  }
  // Removals rely on the default block_count of 0, which matches the empty block list of their
  // record.
  upsert.Bind(3, revision).Bind(4, int64_t{removed}).Bind(5, record).Bind(6, block_count);
  upsert.Run();
}

// The record as every client receives it: never the uploader's identity.
std::string ServedRecord(LevelFile level) {
  // `level` is a copy of its own, so the caller's level keeps its ident. Seed and Publish compare
  // this text with the stored one, so both sides of the comparison lack the ident.
  level.ident.clear();
  return ToJsonText(level);
}

// The record stored for a removed level: the codename alone, with the other fields at their
// defaults. UpdateSince hands it out like an ordinary level.
std::string RemovalRecord(const std::string& codename) {
  LevelFile removal;
  removal.codename = codename;
  return ToJsonText(removal);
}

// Throws rather than skipping a record that does not parse, so one such record makes a whole
// UpdateSince fail instead of silently dropping a level.
std::shared_ptr<LevelFile> ParseStoredLevel(const std::string& record) {
  JsonRead<LevelFile> read = ParseJsonRecord<LevelFile>(record);
  if (!read.value) throw DatabaseError("a stored level does not read back: " + read.error);
  return std::make_shared<LevelFile>(std::move(*read.value));
}

// How many devices have each best value, one tally for cycles and one for blocks. A device with
// results counts once in each.
struct LevelCounts {
  ResultCounts cycles;
  ResultCounts blocks;
};

// The level's counts as stored, else counted from its results once.
LevelCounts ReadCounts(Database& db, const std::string& codename) {
  // Both texts must parse to be used. If the row is missing or either text is unreadable, both
  // tallies are rebuilt from the results table, which holds the data they derive from.
  Statement stored = db.Prepare("SELECT cycles, blocks FROM result_counts WHERE codename = ?1");
  stored.Bind(1, codename);
  if (stored.Step()) {
    std::optional<ResultCounts> cycles = ResultCounts::Parse(stored.Text(0));
    std::optional<ResultCounts> blocks = ResultCounts::Parse(stored.Text(1));
    if (cycles && blocks) return {*cycles, *blocks};
  }
  LevelCounts counts;
  Statement results = db.Prepare("SELECT ncycles, nblocks FROM results WHERE codename = ?1");
  results.Bind(1, codename);
  while (results.Step()) {
    counts.cycles.Add(static_cast<int>(results.Int(0)), 1);
    counts.blocks.Add(static_cast<int>(results.Int(1)), 1);
  }
  return counts;
}

// Stores both tallies whole. This also saves a tally that ReadCounts has just rebuilt, so the next
// report finds it ready.
void WriteCounts(Database& db, const std::string& codename, const LevelCounts& counts) {
  db.Prepare(
        "INSERT INTO result_counts (codename, cycles, blocks) VALUES (?1, ?2, ?3) "
        "ON CONFLICT (codename) DO UPDATE SET cycles = ?2, blocks = ?3")
      .Bind(1, codename)
      .Bind(2, counts.cycles.Serialize())
      .Bind(3, counts.blocks.Serialize())
      .Run();
}

// Gives (cycles, blocks), or nothing when the device has no result for this level. The two numbers
// may come from different reports.
std::optional<std::pair<int, int>> DeviceBest(Database& db, const std::string& codename, const std::string& device) {
  Statement best = db.Prepare("SELECT ncycles, nblocks FROM results WHERE codename = ?1 AND device = ?2");
  best.Bind(1, codename).Bind(2, device);
  if (!best.Step()) return std::nullopt;
  return std::pair<int, int>(static_cast<int>(best.Int(0)), static_cast<int>(best.Int(1)));
}

// A level without a row gets the text for no results at all, so callers can compare and return it
// like a stored one.
std::string StoredStatistics(Database& db, const std::string& codename) {
  Statement old = db.Prepare("SELECT stats FROM statistics WHERE codename = ?1");
  old.Bind(1, codename);
  return old.Step() ? old.Text(0) : ScoreStatsText({}, {});
}

// What the Workshop levels of one owner (or of all, for none) hold, leaving
// out the codename about to be replaced.
struct Held {
  int64_t levels = 0;
  int64_t blocks = 0;
};
Held HeldBy(Database& db, const std::string* owner, const std::string& except_codename) {
  // Store levels have no owner and never count. The CAST gives the parameter a type where it is
  // only tested for NULL, which PostgreSQL needs; coalesce turns the NULL sum of no rows into 0.
  Statement held = db.Prepare(
      "SELECT count(*), coalesce(sum(block_count), 0) FROM levels "
      "WHERE owner IS NOT NULL AND (CAST(?1 AS TEXT) IS NULL OR owner = ?1) AND removed = 0 AND codename != ?2");
  if (owner) {
    held.Bind(1, *owner);
  } else {
    held.BindNull(1);
  }
  held.Bind(2, except_codename);
  held.Step();
  return {held.Int(0), held.Int(1)};
}

// A value as the dump shows it.
std::string DumpText(const SqlValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* number = std::get_if<int64_t>(&value)) return std::to_string(*number);
  if (const auto* real = std::get_if<double>(&value)) {
    char digits[32];
    // to_chars writes the shortest digits that read back as the same double, so 1000.0 becomes
    // 1000. A double needs at most 24 characters this way, so the buffer is large enough. No
    // terminating zero is written, hence the string is built from the end pointer.
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, *real).ptr);
  }
  return "NULL";
}

// Table names come from the schema above, never from a request.
std::string SelectAll(const char* table) { return std::string("SELECT * FROM ") + table + " ORDER BY 1, 2"; }

}  // namespace

// The tables are created, upgraded and checked in one transaction, so an exception on the way
// prevents the commit.
LevelDatabase::LevelDatabase(ConnectionPool::Connect connect) : pool_(std::move(connect)) {
  auto db = pool_.Acquire();
  Transaction transaction(*db, Transaction::Kind::Schema);
  CreateOrCheckSchema(*db);
  transaction.Commit();
}

// Removed levels count as well, since their row keeps its owner: a device stays known after
// removing its only level, even though Remove deletes the level's results.
bool LevelDatabase::IsKnownDevice(const std::string& device) {
  auto db = pool_.Acquire();
  Statement known = db->Prepare(
      "SELECT EXISTS (SELECT 1 FROM results WHERE device = ?1) OR EXISTS (SELECT 1 FROM levels WHERE owner = ?1)");
  known.Bind(1, device);
  return known.Step() && known.Int(0) != 0;
}

bool LevelDatabase::DeviceDigestsKeyed() {
  auto db = pool_.Acquire();
  Statement read = db->Prepare("SELECT keyed_digests FROM server_state WHERE id = 1");
  return read.Step() && read.Int(0) != 0;
}

// Reads the keyed flag again inside the write transaction, because another server may have keyed
// the database since the caller last looked.
void LevelDatabase::KeyDeviceDigests(const std::string& key_check,
                                     const std::function<std::string(const std::string&)>& rekey) {
  auto db = pool_.Acquire();
  Transaction transaction(*db, Transaction::Kind::Write);
  Statement read = db->Prepare("SELECT keyed_digests, device_key_check FROM server_state WHERE id = 1");
  read.Step();
  if (read.Int(0) != 0) {
    // Keyed already, by this key or (servers sharing a database) another.
    if (!read.IsNull(1) && read.Text(1) != key_check) {
      throw DatabaseError(
          "the device digests of this database are keyed with another device key; every server of one database "
          "needs the same device-key file (copy it from the first server's data folder)");
    }
    if (read.IsNull(1)) {
      // Keyed before a check was stored: the first server to come here records its own, and later
      // ones are held to it.
      db->Prepare("UPDATE server_state SET device_key_check = ?1 WHERE id = 1").Bind(1, key_check).Run();
    }
    transaction.Commit();
    return;
  }
  // All digests are gathered before the updates touch the columns they are read from. UNION yields
  // a digest once even when the device has both levels and results.
  std::vector<std::string> digests;
  Statement all = db->Prepare("SELECT owner FROM levels WHERE owner IS NOT NULL UNION SELECT device FROM results");
  while (all.Step()) digests.push_back(all.Text(0));
  for (const std::string& digest : digests) {
    const std::string keyed = rekey(digest);
    db->Prepare("UPDATE levels SET owner = ?2 WHERE owner = ?1").Bind(1, digest).Bind(2, keyed).Run();
    db->Prepare("UPDATE results SET device = ?2 WHERE device = ?1").Bind(1, digest).Bind(2, keyed).Run();
  }
  // The flag is committed together with the rewritten digests. Were they apart, a later run could
  // key digests that are keyed already, and devices would no longer match their rows.
  db->Prepare("UPDATE server_state SET keyed_digests = 1, device_key_check = ?1 WHERE id = 1").Bind(1, key_check).Run();
  transaction.Commit();
}

// The connector holds its own copy of the path, as the pool may open connections after `file` is
// gone.
LevelDatabase::LevelDatabase(const std::filesystem::path& file)
    : LevelDatabase([file] { return std::make_unique<SqliteDatabase>(file); }) {}

// Adds and updates only: a store level missing from `store` stays filed as it was.
LevelDatabase::SeedResult LevelDatabase::Seed(const LevelStore& store) {
  auto db = pool_.Acquire();
  Transaction transaction(*db, Transaction::Kind::Write);
  SeedResult result;
  float last_cat_sort = 0;
  for (const auto& level : store.levels) {
    if (!level) continue;
    // Taken before the checks below, so refused and unchanged levels also push the Workshop's
    // category back.
    last_cat_sort = std::max(last_cat_sort, level->cat_sort);
    const std::string record = ServedRecord(*level);
    const Filed filed = FindLevel(*db, level->codename);
    if (filed.owner) {
      result.refused.push_back(level->codename + ": a device has uploaded a level with this codename");
      continue;
    }
    // Without this test, each seeding with the same store would take new revisions and send every
    // level out again.
    if (filed.exists && !filed.removed && filed.record == record) continue;
    FileLevel(*db, level->codename, std::nullopt, NextRevision(*db), false, record,
              static_cast<int64_t>(level->blocks.size() / 4));
    ++(filed.exists ? result.changed : result.added);
  }
  if (!store.levels.empty()) {
    // One past the highest category: with levels at 3 and 7, Workshop levels get 8. An empty store
    // leaves the former value.
    db->Prepare("UPDATE server_state SET workshop_cat_sort = ?1 WHERE id = 1")
        .Bind(1, static_cast<double>(last_cat_sort) + 1)
        .Run();
  }
  transaction.Commit();
  return result;
}

int64_t LevelDatabase::CurrentRevision() {
  auto db = pool_.Acquire();
  return ReadRevision(*db);
}

float LevelDatabase::WorkshopCatSort() {
  auto db = pool_.Acquire();
  return ReadWorkshopCatSort(*db);
}

StoreUpdate LevelDatabase::UpdateSince(int64_t since) {
  auto db = pool_.Acquire();
  // The revision, levels and statistics must come from one state. Otherwise a change made between
  // the reads could be missing from the answer while its revision was already counted as
  // delivered.
  Transaction snapshot(*db, Transaction::Kind::Read);
  const int64_t current = ReadRevision(*db);
  StoreUpdate update;
  if (current == 0) return update;
  // For example, a game that reports 40 to a server at 12 would get no levels at all; from 0 it
  // gets all that are not removed.
  if (since > current) since = 0;
  update.revision = current;

  // A removal means nothing to a game that has none of the server's levels.
  Statement levels = db->Prepare(
      "SELECT record FROM levels WHERE revision > ?1 AND (?1 > 0 OR removed = 0) ORDER BY revision");
  // With 5, this selects revisions 6 and up, removals included; with 0, only levels still present.
  levels.Bind(1, since);
  while (levels.Step()) update.mod_levels.push_back(ParseStoredLevel(levels.Text(0)));

  // Every level's statistics, whatever the revision: a game keeps them in
  // memory only, so after a restart it has none until an update brings them.
  Statement scores = db->Prepare(
      "SELECT s.codename, s.stats FROM statistics s JOIN levels l ON l.codename = s.codename "
      "WHERE l.removed = 0 ORDER BY s.codename");
  // Entries are separated by one space, and each is the codename directly followed by its
  // statistics text.
  while (scores.Step()) {
    if (!update.scores.empty()) update.scores += ' ';
    update.scores += scores.Text(0) + scores.Text(1);
  }
  return update;
}

// The checks run from ownership to unchanged content to quotas, so sending a filed level again
// gives Unchanged even when the quota is full.
LevelDatabase::Outcome LevelDatabase::Publish(const LevelFile& level, const std::string& owner,
                                              const WorkshopQuota& quota) {
  auto db = pool_.Acquire();
  Transaction transaction(*db, Transaction::Kind::Write);
  const Filed filed = FindLevel(*db, level.codename);
  // Has to come before the next test, which dereferences the owner.
  if (filed.exists && !filed.owner) return Outcome::StoreLevel;
  if (filed.exists && *filed.owner != owner) return Outcome::OtherOwner;
  LevelFile in_workshop = level;
  // Set before the comparison, since the stored record holds it too. If seeding has moved the
  // category since, an otherwise identical upload counts as a replacement.
  in_workshop.cat_sort = ReadWorkshopCatSort(*db);
  const std::string record = ServedRecord(std::move(in_workshop));
  if (filed.exists && !filed.removed && filed.record == record) return Outcome::Unchanged;
  const auto block_count = static_cast<int64_t>(level.blocks.size() / 4);
  // A limit may be reached but not passed. With a limit of 5 levels and 5 held, replacing one of
  // them leaves 4 others, and 4 + 1 fits; a sixth codename gives 6 and is refused. A limit of 0
  // switches its test off.
  const auto over = [&](const Held& held, long max_levels, long max_blocks) {
    return (max_levels > 0 && held.levels + 1 > max_levels) || (max_blocks > 0 && held.blocks + block_count > max_blocks);
  };
  if (over(HeldBy(*db, &owner, level.codename), quota.levels_per_device, quota.blocks_per_device)) {
    return Outcome::DeviceQuotaFull;
  }
  // No owner given: the same sum over the Workshop levels of all devices.
  if (over(HeldBy(*db, nullptr, level.codename), quota.levels, quota.blocks)) return Outcome::WorkshopFull;
  FileLevel(*db, level.codename, owner, NextRevision(*db), false, record, block_count);
  transaction.Commit();
  // `filed` still holds the state from before the write, so a removed level uploaded again by its
  // owner counts as Published.
  return filed.exists && !filed.removed ? Outcome::Replaced : Outcome::Published;
}

// Each test relies on the one before: the owner is dereferenced only after store levels are ruled
// out, and AlreadyRemoved is told only to the owner.
LevelDatabase::Outcome LevelDatabase::Remove(const std::string& codename, const std::string& owner) {
  auto db = pool_.Acquire();
  Transaction transaction(*db, Transaction::Kind::Write);
  const Filed filed = FindLevel(*db, codename);
  if (!filed.exists) return Outcome::NotFound;
  if (!filed.owner) return Outcome::StoreLevel;
  if (*filed.owner != owner) return Outcome::OtherOwner;
  if (filed.removed) return Outcome::AlreadyRemoved;
  // The results were made on the removed level; a new version starts afresh.
  db->Prepare("DELETE FROM statistics WHERE codename = ?1").Bind(1, codename).Run();
  // Must go together with the results: a leftover tally would be taken up by ReadCounts and bring
  // the old counts into a new version.
  db->Prepare("DELETE FROM result_counts WHERE codename = ?1").Bind(1, codename).Run();
  db->Prepare("DELETE FROM results WHERE codename = ?1").Bind(1, codename).Run();
  // The row stays, marked removed under a new revision, so that UpdateSince passes the removal on
  // to games that may have the level.
  FileLevel(*db, codename, owner, NextRevision(*db), true, RemovalRecord(codename));
  transaction.Commit();
  return Outcome::Removed;
}

// Updates the tallies by the difference this report makes instead of recounting all results of the
// level.
std::optional<std::string> LevelDatabase::AddScore(const std::string& codename, const std::string& device,
                                                   int ncycles, int nblocks) {
  auto db = pool_.Acquire();
  Transaction transaction(*db, Transaction::Kind::Write);
  const Filed filed = FindLevel(*db, codename);
  if (!filed.exists || filed.removed) return std::nullopt;

  // The device's best results before and after: only a better result
  // changes anything, and then only its own buckets.
  const std::optional<std::pair<int, int>> before = DeviceBest(*db, codename, device);
  // Cycles and blocks improve separately: a best of (120, 30) and a report of (100, 40) give (100,
  // 30).
  const std::pair<int, int> after =
      before ? std::pair<int, int>(std::min(before->first, ncycles), std::min(before->second, nblocks))
             : std::pair<int, int>(ncycles, nblocks);
  // A first report has no `before` and so always goes on; a report that improves nothing ends here
  // without a write.
  if (before == after) return StoredStatistics(*db, codename);

  // Must be read before the new result is written. If the tallies are rebuilt from the results
  // table, they would otherwise contain the new values already, and the steps below would count
  // them twice.
  LevelCounts counts = ReadCounts(*db, codename);
  db->Prepare(
        "INSERT INTO results (codename, device, ncycles, nblocks) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT (codename, device) DO UPDATE SET ncycles = ?3, nblocks = ?4")
      .Bind(1, codename)
      .Bind(2, device)
      .Bind(3, int64_t{after.first})
      .Bind(4, int64_t{after.second})
      .Run();
  // The device moves from its old value to its new one: from 120 to 100 cycles, the tally loses
  // one at 120 and gains one at 100. An unchanged value loses and regains one, so the number of
  // devices stays right.
  if (before) {
    counts.cycles.Add(before->first, -1);
    counts.blocks.Add(before->second, -1);
  }
  counts.cycles.Add(after.first, 1);
  counts.blocks.Add(after.second, 1);
  WriteCounts(*db, codename, counts);

  const std::string stats = counts.cycles.Text() + counts.blocks.Text();
  // The tallies can change while the text made from them does not; then no revision is taken. The
  // tallies are saved above in either case.
  if (StoredStatistics(*db, codename) != stats) {
    db->Prepare(
          "INSERT INTO statistics (codename, stats, revision) VALUES (?1, ?2, ?3) "
          "ON CONFLICT (codename) DO UPDATE SET stats = ?2, revision = ?3")
        .Bind(1, codename)
        .Bind(2, stats)
        .Bind(3, NextRevision(*db))
        .Run();
  }
  transaction.Commit();
  return stats;
}

// Reads the tables of kDataTables in one snapshot, so schema_version is not among them. Each table
// starts with its name in brackets, then one line per row with a semicolon after each value: a new
// server_state reads "1;0;1000;0;NULL;".
std::string LevelDatabase::Dump() {
  auto db = pool_.Acquire();
  Transaction snapshot(*db, Transaction::Kind::Read);
  std::string dump;
  for (const char* table : kDataTables) {
    dump += std::string("[") + table + "]\n";
    Statement rows = db->Prepare(SelectAll(table).c_str());
    while (rows.Step()) {
      for (int column = 0; column < rows.ColumnCount(); ++column) dump += DumpText(rows.Value(column)) + ";";
      dump += "\n";
    }
  }
  return dump;
}

// Copies row by row in the order of kDataTables, so that a level is in place before the results
// and statistics that refer to it. The device key check travels with server_state and so stays
// with the digests it belongs to.
std::vector<std::pair<std::string, int64_t>> LevelDatabase::CopyFrom(LevelDatabase& source) {
  auto from = source.pool_.Acquire();
  auto to = pool_.Acquire();
  Transaction snapshot(*from, Transaction::Kind::Read);
  Transaction transaction(*to, Transaction::Kind::Write);
  Statement filed = to->Prepare("SELECT count(*) FROM levels");
  filed.Step();
  // Both are tested because either one alone shows that the database has been used.
  if (filed.Int(0) != 0 || ReadRevision(*to) != 0) {
    throw DatabaseError("the target database is not empty (it holds levels or a revision); copy only into a new one");
  }
  std::vector<std::pair<std::string, int64_t>> copied;
  for (const char* table : kDataTables) {
    // The one row of server_state is there from the start: the source's
    // replaces it.
    if (std::string_view(table) == "server_state") to->Execute("DELETE FROM server_state");
    Statement rows = from->Prepare(SelectAll(table).c_str());
    std::string insert;
    int64_t count = 0;
    while (rows.Step()) {
      const int columns = rows.ColumnCount();
      // Built at the first row, when the number of columns is known; three columns end in "VALUES
      // (?1, ?2, ?3)". An empty table needs no statement and is reported with 0 rows.
      if (insert.empty()) {
        insert = std::string("INSERT INTO ") + table + " VALUES (";
        for (int column = 1; column <= columns; ++column) insert += (column > 1 ? ", ?" : "?") + std::to_string(column);
        insert += ")";
      }
      Statement row = to->Prepare(insert.c_str());
      // Columns are numbered from 0, parameters from 1.
      for (int column = 0; column < columns; ++column) row.BindValue(column + 1, rows.Value(column));
      row.Run();
      ++count;
    }
    copied.emplace_back(table, count);
  }
  transaction.Commit();
  return copied;
}

}  // namespace quillmar::server

#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "levels/records.h"
#include "server/connection_pool.h"
#include "server/database_location.h"

namespace quillmar::server {

// How much of the Workshop (levels not removed, and their block records)
// one device and all of them may hold; 0: no limit.
struct WorkshopQuota {
  long levels_per_device = 0;
  long blocks_per_device = 0;
  long levels = 0;
  long blocks = 0;
};

// The server's levels, results and statistics, in one database reached
// through its connections (SQLite or PostgreSQL, see database.h). Every
// change (a level added, changed or removed, a level's statistics changed)
// takes the next revision; an update from revision R hands out what changed
// after R. Safe to call from many threads at once.
class LevelDatabase {
 public:
  // Opens the database and creates its tables when they are missing.
  explicit LevelDatabase(ConnectionPool::Connect connect);
  // A SQLite file, made when missing.
  explicit LevelDatabase(const std::filesystem::path& file);
  explicit LevelDatabase(const DatabaseLocation& location) : LevelDatabase(location.Connector()) {}

  // Files the store's levels as store levels, which no device owns: new
  // codenames and changed levels take new revisions, unchanged ones stay.
  // Gives a line per level that was not taken (a codename a device owns).
  struct SeedResult {
    int added = 0;
    int changed = 0;
    std::vector<std::string> refused;
  };
  SeedResult Seed(const LevelStore& store);

  // The levels changed after `since`, the statistics of every level, and the
  // current revision (0 only while the database is empty). A revision the
  // server never reached (the database was reset, or the game met another
  // server) is answered like 0, with everything.
  StoreUpdate UpdateSince(int64_t since);
  int64_t CurrentRevision();

  // An upload or a removal by the device `owner` (a DeviceDigester digest).
  enum class Outcome {
    Published,
    Replaced,
    Unchanged,
    Removed,
    AlreadyRemoved,
    NotFound,
    StoreLevel,
    OtherOwner,
    DeviceQuotaFull,
    WorkshopFull,
  };
  // `level` goes into the Workshop as it is (the caller has filed and checked
  // it). A level sent again as it is filed takes no revision: a game that
  // publishes twice, or a client that repeats itself, changes nothing.
  // A level that would take the device's or the whole Workshop's levels or
  // blocks over the quota is refused (a replaced level counts as its new
  // version only).
  Outcome Publish(const LevelFile& level, const std::string& owner, const WorkshopQuota& quota = {});
  Outcome Remove(const std::string& codename, const std::string& owner);

  // Whether the device (a digest) has uploaded or reported anything.
  bool IsKnownDevice(const std::string& device);

  // Keeps the device's best cycles and best block count of the level and
  // gives the level's statistics; none when the store has no such level.
  std::optional<std::string> AddScore(const std::string& codename, const std::string& device, int ncycles,
                                      int nblocks);

  // Device digests. A database made before they were keyed holds the
  // unkeyed SHA-256 of each identity; KeyDeviceDigests rewrites every one
  // (owners and results) with `rekey` in one transaction, once, and marks
  // the database keyed (an empty one too) with `key_check`, a digest of the
  // key. Servers that share the database must share the key: one whose
  // `key_check` differs from the database's is refused (DatabaseError), also
  // when another server keyed the database a moment before.
  bool DeviceDigestsKeyed();
  void KeyDeviceDigests(const std::string& key_check, const std::function<std::string(const std::string&)>& rekey);

  // The category key of Workshop levels: after every seeded category.
  float WorkshopCatSort();

  // Every row of every table, table by table and ordered by the first two
  // columns, as text: two equal dumps of one engine are two databases with
  // the same content. For comparing states (tests, fuzzing, an operator who
  // wants to see what a request changed).
  std::string Dump();

  // Copies every level, result, statistic and the revision of `source`
  // into this database, which must hold nothing yet (no level, revision 0);
  // one transaction, so a failed copy leaves it empty. Gives the number of
  // rows copied per table. Throws DatabaseError, and refuses a database
  // that is not empty with it.
  std::vector<std::pair<std::string, int64_t>> CopyFrom(LevelDatabase& source);

 private:
  ConnectionPool pool_;
};

}  // namespace quillmar::server

// The level server's store-update handler fed with any revision text: it
// never writes, and a store update it sends reads back in the game with one
// record per codename, each a plain file name.

#include <set>

#include "levels/codename.h"
#include "server_fuzz_database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzServerDatabase database;
  quillmar::server::RequestHandlers& handlers = database.Handlers();
  const std::string before = database.Dump();
  const auto reply = handlers.Update(std::string_view(reinterpret_cast<const char*>(data), size));
  FUZZ_CHECK(database.Dump() == before);
  if (reply.status != 200) return 0;
  const auto update = quillmar::ParseJsonRecord<quillmar::StoreUpdate>(reply.Text());
  FUZZ_CHECK(update.value.has_value());
  std::set<std::string> codenames;
  for (const auto& level : update.value->mod_levels) {
    FUZZ_CHECK(quillmar::CodenameProblem(level->codename).empty());
    FUZZ_CHECK(codenames.insert(level->codename).second);
    FUZZ_CHECK(level->ident.empty());  // device identities never leave the server
  }
  return 0;
}

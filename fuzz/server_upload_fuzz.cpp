// The level server's upload handler fed with any request body: a refused
// upload leaves the database as it was.

#include "server_fuzz_database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzServerDatabase database;
  quillmar::server::RequestHandlers& handlers = database.Handlers();
  const std::string before = database.Dump();
  const auto reply = handlers.Upload(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckReplyAndDatabase(reply, before, database.Dump());
  return 0;
}

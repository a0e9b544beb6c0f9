// quillmar products: the product table, with the orientations each look
// allows and whether its stored mask agrees.

#include <cstdio>
#include <ostream>

#include "levels/product_table.h"
#include "levels/settings.h"
#include "quillmar/commands.h"

namespace quillmar::cli {

// Also works as a check: the status is 0 when every stored mask agrees with its look, 1 when one
// differs or the table cannot be loaded, and 2 for wrong arguments.
int RunProducts(Arguments args, Streams streams) {
  std::filesystem::path resources = DefaultResourcesDir();
  if (args.size() == 2 && args[0] == "--resources") {
    resources = args[1];
  } else if (!args.empty()) {
    streams.err << "usage: quillmar products [--resources DIR]\n";
    return 2;
  }
  ProductTable table;
  try {
    table = LoadProductTable(ProductTableFile(resources));
  } catch (const ProductTableError& error) {
    streams.err << "quillmar products: " << error.what() << "\n";
    return 1;
  }
  int mismatches = 0;
  for (size_t kind = 0; kind < table.looks.size(); ++kind) {
    // looks and definitions are parallel, indexed by the same kind, so definitions needs at least
    // as many entries as looks.
    const ProductLook& look = table.looks[kind];
    const uint64_t computed = LookRotationMask(look);
    const uint64_t stored = table.definitions[kind].rotationMask;
    char line[160];
    // snprintf cuts at the buffer's size, so the name, whose length is not fixed, is streamed
    // after the line instead of being formatted into it.
    std::snprintf(line, sizeof line, "%2zu  #%06x  %2zu orientations  mask 0x%016llx%s  ", kind,
                  static_cast<unsigned>(look.colour), LookSymmetries(look).size(),
                  static_cast<unsigned long long>(stored),
                  computed == stored ? "" : "  (its look needs another mask)");
    streams.out << line << look.name << "\n";
    if (computed != stored) {
      // line can be reused because its first text has already been streamed.
      std::snprintf(line, sizeof line, "    the look's mask: 0x%016llx\n",
                    static_cast<unsigned long long>(computed));
      streams.out << line;
      ++mismatches;
    }
  }
  return mismatches == 0 ? 0 : 1;
}

}  // namespace quillmar::cli

#pragma once

#include <filesystem>
#include <string>

namespace quillmar::server {

// Every row of every table of the database file, tables by name and rows by
// their first two columns, as text: two equal dumps are two databases with
// the same content. For comparing states (tests, fuzzing, an operator who
// wants to see what a request changed). Throws DatabaseError when the file
// cannot be read.
std::string DumpDatabase(const std::filesystem::path& file);

}  // namespace quillmar::server

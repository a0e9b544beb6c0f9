#pragma once

#include <string>
#include <string_view>

namespace quillmar {

// Codenames arrive from files and from the server and become file names, so
// only a plain name is accepted: not empty, at most kMaxCodenameBytes bytes,
// no path separator, no "..", no control character. Gives the reason a
// codename is refused, or an empty string.
inline constexpr size_t kMaxCodenameBytes = 64;
std::string CodenameProblem(std::string_view codename);

// The codename with control characters escaped, fit for a log line.
std::string PrintableCodename(std::string_view codename);

}  // namespace quillmar

/*
 * Vets codenames by running cheap whole-string checks before the scan for control characters; the
 * first rule broken gives the reason.
 */
#include "levels/codename.h"

#include "levels/plain_text.h"

namespace quillmar {
namespace {

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
// count as below 0x20.
bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

}  // namespace

std::string CodenameProblem(std::string_view codename) {
  if (codename.empty()) return "the codename is empty";
  if (codename.size() > kMaxCodenameBytes) {
    return "the codename is longer than " + std::to_string(kMaxCodenameBytes) + " bytes";
  }
  if (codename.find_first_of("/\\") != std::string_view::npos) return "the codename holds a path separator";
  if (codename == "." || codename.find("..") != std::string_view::npos) return "the codename holds \"..\"";
  for (char c : codename) {
    if (IsControl(c)) return "the codename holds a control character";
  }
  return {};
}

std::string PrintableCodename(std::string_view codename) { return PrintableText(codename, 2 * kMaxCodenameBytes); }

}  // namespace quillmar

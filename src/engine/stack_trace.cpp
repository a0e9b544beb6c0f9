#include "engine/stack_trace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace quillmar {
namespace {

// backtrace_symbols gives "binary(mangled+0x1f) [0x...]": demangle the name
// where there is one.
std::string DescribeFrame(const char* symbol) {
  std::string line = symbol;
  const auto open = line.find('(');
  const auto plus = line.find('+', open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return line;
  const std::string mangled = line.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), std::free);
  if (status != 0 || !name) return line;
  return line.substr(0, open + 1) + name.get() + line.substr(plus);
}

}  // namespace

std::string CurrentStackTrace(int skip) {
  constexpr int kMaxFrames = 48;
  void* frames[kMaxFrames];
  const int count = backtrace(frames, kMaxFrames);
  if (count <= 0) return {};
  std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
  if (!symbols) return {};
  std::string trace;
  for (int i = skip + 1; i < count; ++i) {
    trace += DescribeFrame(symbols.get()[i]);
    trace += '\n';
  }
  return trace;
}

}  // namespace quillmar

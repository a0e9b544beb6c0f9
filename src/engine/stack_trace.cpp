#include "engine/stack_trace.h"

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <link.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace quillmar {
namespace {

std::string Demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%" PRIx64, value);
  return text;
}

// A place in the source, as the line tables give it.
struct SourcePlace {
  std::string file;
  int line = 0;
  std::string Text() const { return file + ":" + std::to_string(line); }
};

// How many objects the dynamic linker has loaded and unloaded so far: when
// these change, the modules read before no longer describe the process.
struct LoadCounts {
  unsigned long long adds = 0, subs = 0;
  bool operator==(const LoadCounts&) const = default;
};

LoadCounts CurrentLoadCounts() {
  LoadCounts counts;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* found = static_cast<LoadCounts*>(data);
        found->adds = info->dlpi_adds;
        found->subs = info->dlpi_subs;
        return 1;  // the counts are the same in every entry
      },
      &counts);
  return counts;
}

// The full name of a function, or of the function an inlined copy is of.
std::string FunctionName(Dwarf_Die* scope) {
  Dwarf_Attribute attribute;
  if (const char* linkage = dwarf_formstring(dwarf_attr_integrate(scope, DW_AT_linkage_name, &attribute))) {
    return Demangled(linkage);
  }
  const char* name = dwarf_formstring(dwarf_attr_integrate(scope, DW_AT_name, &attribute));
  return name ? name : "?";
}

// Where an inlined copy of a function was called from.
std::optional<SourcePlace> CallPlace(Dwarf_Die* cu, Dwarf_Die* inlined) {
  Dwarf_Attribute attribute;
  Dwarf_Word file = 0, line = 0;
  if (dwarf_formudata(dwarf_attr(inlined, DW_AT_call_file, &attribute), &file) != 0 ||
      dwarf_formudata(dwarf_attr(inlined, DW_AT_call_line, &attribute), &line) != 0) {
    return std::nullopt;
  }
  Dwarf_Files* files = nullptr;
  size_t count = 0;
  if (dwarf_getsrcfiles(cu, &files, &count) != 0 || file >= count) return std::nullopt;
  const char* name = dwarf_filesrc(files, file, nullptr, nullptr);
  if (!name) return std::nullopt;
  return SourcePlace{name, static_cast<int>(line)};
}

// The modules of this process with their symbols and line tables (libdwfl),
// read once and again only after a library is loaded or unloaded. Frames
// already described are remembered, since the same call sites log again and
// again. Any thread may describe a trace: one lock guards it all.
class Symbolizer {
 public:
  std::string Describe(const StackFrames& frames) {
    std::lock_guard lock(mutex_);
    if (const LoadCounts now = CurrentLoadCounts(); !dwfl_ || now != loads_) Report(now);
    std::string trace;
    for (void* frame : frames) {
      // A return address: the call is the instruction before it.
      const Dwarf_Addr pc = reinterpret_cast<uintptr_t>(frame) - 1;
      auto found = described_.find(pc);
      if (found == described_.end()) found = described_.emplace(pc, DescribeFrame(pc)).first;
      trace += found->second;
    }
    return trace;
  }

 private:
  // Only the symbols and line tables the files themselves carry: no search
  // for separate debug files, nor of a debuginfod server, so describing a
  // trace never waits on the network or on a system library's full DWARF.
  static int NoSeparateDebugInfo(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word,
                                 char**) {
    return -1;
  }

  void Report(LoadCounts now) {
    static char* debuginfo_path = nullptr;
    static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, NoSeparateDebugInfo, nullptr,
                                             &debuginfo_path};
    if (dwfl_) dwfl_end(dwfl_);
    described_.clear();
    loads_ = now;
    dwfl_ = dwfl_begin(&callbacks);
    if (dwfl_ && (dwfl_linux_proc_report(dwfl_, getpid()) != 0 || dwfl_report_end(dwfl_, nullptr, nullptr) != 0)) {
      dwfl_end(dwfl_);
      dwfl_ = nullptr;
    }
  }

  // One line per function at that address, innermost first: the functions
  // inlined there, each with its place, then the function of the symbol.
  std::string DescribeFrame(Dwarf_Addr pc) {
    Dwfl_Module* module = dwfl_ ? dwfl_addrmodule(dwfl_, pc) : nullptr;
    if (!module) return Hex(pc) + "\n";
    Dwarf_Addr start = 0;
    const char* path = dwfl_module_info(module, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
    std::string_view module_name = path ? path : "?";
    if (const auto slash = module_name.rfind('/'); slash != std::string_view::npos) {
      module_name.remove_prefix(slash + 1);
    }
    const std::string offset = std::string(module_name) + "+" + Hex(pc - start);
    const char* symbol = dwfl_module_addrname(module, pc);
    if (!symbol) return offset + "\n";

    std::optional<SourcePlace> place;
    if (Dwfl_Line* line = dwfl_module_getsrc(module, pc)) {
      int number = 0;
      if (const char* file = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr); file && number > 0) {
        place = SourcePlace{file, number};
      }
    }
    std::string text;
    Dwarf_Addr bias = 0;
    if (Dwarf_Die* cu = place ? dwfl_module_addrdie(module, pc, &bias) : nullptr) {
      Dwarf_Die* scopes = nullptr;
      const int count = dwarf_getscopes(cu, pc - bias, &scopes);
      for (int i = 0; i < count && place; ++i) {
        if (dwarf_tag(&scopes[i]) == DW_TAG_subprogram) break;
        if (dwarf_tag(&scopes[i]) != DW_TAG_inlined_subroutine) continue;
        text += FunctionName(&scopes[i]) + " (" + place->Text() + ")\n";
        place = CallPlace(cu, &scopes[i]);
      }
      std::free(scopes);
    }
    return text + Demangled(symbol) + " (" + (place ? place->Text() : offset) + ")\n";
  }

  std::mutex mutex_;
  Dwfl* dwfl_ = nullptr;
  LoadCounts loads_;
  std::unordered_map<Dwarf_Addr, std::string> described_;
};

// Made on first use and never destroyed: threads may log while the program
// exits.
Symbolizer& TheSymbolizer() {
  static Symbolizer* symbolizer = new Symbolizer;
  return *symbolizer;
}

}  // namespace

// Never inlined: the frames skipped are counted from here.
[[gnu::noinline]] StackFrames CaptureStack(int skip) {
  constexpr int kMaxFrames = 48;
  void* frames[kMaxFrames];
  const int count = backtrace(frames, kMaxFrames);
  // Whatever an unwinder puts above it (a sanitizer's interceptor adds a
  // frame), the caller's frame is the one that returns where this function
  // returns to.
  void* const caller = __builtin_return_address(0);
  int first = 1;
  for (int i = 0; i < count; ++i) {
    if (frames[i] == caller) {
      first = i;
      break;
    }
  }
  first += skip;
  if (count <= first) return {};
  return StackFrames(frames + first, frames + count);
}

std::string DescribeStack(const StackFrames& frames) {
  if (frames.empty()) return {};
  return TheSymbolizer().Describe(frames);
}

[[gnu::noinline]] std::string CurrentStackTrace(int skip) { return DescribeStack(CaptureStack(skip + 1)); }

}  // namespace quillmar

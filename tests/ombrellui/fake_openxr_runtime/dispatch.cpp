// How the loader reaches the runtime: the negotiation, and
// xrGetInstanceProcAddr over one table of every function, each wrapped so
// the runtime records the call and any error it answers.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "functions.h"
#include "state.h"

namespace fake_openxr {
namespace {

// The loader's side of the negotiation, as its runtime interface describes
// it (the loader's interface header is not installed with the loader).
enum XrLoaderInterfaceStructs {
  XR_LOADER_INTERFACE_STRUCT_UNINTIALIZED = 0,
  XR_LOADER_INTERFACE_STRUCT_LOADER_INFO,
  XR_LOADER_INTERFACE_STRUCT_API_LAYER_REQUEST,
  XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST,
};
struct XrNegotiateLoaderInfo {
  XrLoaderInterfaceStructs structType;
  uint32_t structVersion;
  size_t structSize;
  uint32_t minInterfaceVersion;
  uint32_t maxInterfaceVersion;
  XrVersion minApiVersion;
  XrVersion maxApiVersion;
};
struct XrNegotiateRuntimeRequest {
  XrLoaderInterfaceStructs structType;
  uint32_t structVersion;
  size_t structSize;
  uint32_t runtimeInterfaceVersion;
  XrVersion runtimeApiVersion;
  PFN_xrGetInstanceProcAddr getInstanceProcAddr;
};


template <std::size_t N>
struct Name {
  constexpr Name(const char (&literal)[N]) { std::copy_n(literal, N, text); }
  char text[N];
};

template <Name name, auto function>
struct Traced;
template <Name name, class... Args, XrResult (*function)(Args...)>
struct Traced<name, function> {
  static XrResult Call(Args... args) {
    // The loader looks every function up, those the runtime lacks among
    // them: that is no call nor error of the program's.
    constexpr bool kLookUp = std::string_view(name.text) == "xrGetInstanceProcAddr";
    if (!kLookUp) S().calls.emplace_back(name.text);
    const XrResult result = function(args...);
    if (!kLookUp && XR_FAILED(result)) {
      const std::string error = std::string(name.text) + " " + ResultName(result);
      S().errors.push_back(error);
      Report("error " + error);
    }
    return result;
  }
};

struct Entry {
  const char* name;
  PFN_xrVoidFunction function;
  const char* extension;  // null for the core
};

// The static_cast checks each function against its OpenXR type.
#define FAKE_XR_CORE_ENTRY(f) \
  Entry{"xr" #f, reinterpret_cast<PFN_xrVoidFunction>(static_cast<PFN_xr##f>(&Traced<"xr" #f, rt::f>::Call)), nullptr},
#define FAKE_XR_EXTENSION_ENTRY(f, extension)                                                                        \
  Entry{"xr" #f, reinterpret_cast<PFN_xrVoidFunction>(static_cast<PFN_xr##f>(&Traced<"xr" #f, rt::f>::Call)), \
        extension},
const Entry kEntries[] = {FAKE_XR_CORE_FUNCTIONS(FAKE_XR_CORE_ENTRY) FAKE_XR_EXTENSION_FUNCTIONS(FAKE_XR_EXTENSION_ENTRY)};
#undef FAKE_XR_CORE_ENTRY
#undef FAKE_XR_EXTENSION_ENTRY

// The only functions there are before an instance.
bool WithoutInstance(const char* name) {
  return std::strcmp(name, "xrEnumerateInstanceExtensionProperties") == 0 || std::strcmp(name, "xrCreateInstance") == 0 ||
         std::strcmp(name, "xrEnumerateApiLayerProperties") == 0;
}

}  // namespace

namespace rt {

// A function the runtime does not have, or of an extension the program did
// not enable, is unsupported: no pointer is handed out.
XrResult GetInstanceProcAddr(XrInstance instance, const char* name, PFN_xrVoidFunction* function) {
  if (name == nullptr || function == nullptr) return XR_ERROR_VALIDATION_FAILURE;
  *function = nullptr;
  if (instance == XR_NULL_HANDLE ? !WithoutInstance(name) : !Alive(instance, "instance")) {
    return XR_ERROR_HANDLE_INVALID;
  }
  for (const Entry& entry : kEntries) {
    if (std::strcmp(entry.name, name) != 0) continue;
    if (entry.extension != nullptr && (instance == XR_NULL_HANDLE || !Enabled(entry.extension))) break;
    *function = entry.function;
    return XR_SUCCESS;
  }
  return XR_ERROR_FUNCTION_UNSUPPORTED;
}

}  // namespace rt

}  // namespace fake_openxr

// What the loader looks for in the library its manifest names. The runtime's
// xrGetInstanceProcAddr is handed over here rather than exported under its
// own name, which the loader's own export would clash with in the tests.
extern "C" __attribute__((visibility("default"))) XrResult xrNegotiateLoaderRuntimeInterface(
    const fake_openxr::XrNegotiateLoaderInfo* loader, fake_openxr::XrNegotiateRuntimeRequest* runtime) {
  using namespace fake_openxr;
  if (loader == nullptr || runtime == nullptr || loader->structType != XR_LOADER_INTERFACE_STRUCT_LOADER_INFO ||
      runtime->structType != XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST || loader->minInterfaceVersion > 1 ||
      loader->maxInterfaceVersion < 1) {
    return XR_ERROR_INITIALIZATION_FAILED;
  }
  S().calls.emplace_back("xrNegotiateLoaderRuntimeInterface");
  runtime->runtimeInterfaceVersion = 1;
  runtime->runtimeApiVersion = XR_CURRENT_API_VERSION;
  runtime->getInstanceProcAddr = &Traced<"xrGetInstanceProcAddr", rt::GetInstanceProcAddr>::Call;
  return XR_SUCCESS;
}

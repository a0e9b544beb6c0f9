# Compile options shared by every target of the project.
add_library(quillmar_options INTERFACE)
target_compile_options(quillmar_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -Wnon-virtual-dtor -Woverloaded-virtual -Wimplicit-fallthrough)
# g++ 12 at -O3 reports std::string concatenation as overlapping memcpy, and
# a std::vector insert of a short list as a write past its new storage
# (known false positives of that compiler, which appear or vanish with what
# else is inlined beside the code), so those checks are left to others:
# AddressSanitizer sees any real overlap or overflow when the tests run.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(quillmar_options INTERFACE -Wno-restrict -Wno-stringop-overflow)
endif()
if(QUILLMAR_WERROR)
  target_compile_options(quillmar_options INTERFACE -Werror)
endif()
if(QUILLMAR_SANITIZE)
  set(quillmar_sanitize_flags -fsanitize=${QUILLMAR_SANITIZE} -fno-omit-frame-pointer)
  if(QUILLMAR_SANITIZE MATCHES "undefined")
    list(APPEND quillmar_sanitize_flags -fno-sanitize-recover=undefined)
  endif()
  target_compile_options(quillmar_options INTERFACE ${quillmar_sanitize_flags})
  target_link_options(quillmar_options INTERFACE ${quillmar_sanitize_flags})
endif()
if(QUILLMAR_FUZZ)
  # Coverage for libFuzzer in every library; the fuzz programs add the driver.
  target_compile_options(quillmar_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

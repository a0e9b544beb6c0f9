# Compile options shared by every target of the project.
# The warnings alone, for code loaded by programs built without sanitizers
# (the stand-in headset runtime that a sample program opens).
add_library(quillmar_warnings INTERFACE)
target_compile_options(quillmar_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -Wnon-virtual-dtor -Woverloaded-virtual -Wimplicit-fallthrough)
# g++ 12 at -O3 reports std::string concatenation as overlapping memcpy, and
# a std::vector insert of a short list as a write past its new storage
# (known false positives of that compiler, which appear or vanish with what
# else is inlined beside the code), so those checks are left to others:
# AddressSanitizer sees any real overlap or overflow when the tests run.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(quillmar_warnings INTERFACE -Wno-restrict -Wno-stringop-overflow)
endif()
if(QUILLMAR_WERROR)
  target_compile_options(quillmar_warnings INTERFACE -Werror)
endif()

add_library(quillmar_options INTERFACE)
target_link_libraries(quillmar_options INTERFACE quillmar_warnings)
# Line tables in the optimised build too, so that a logged stack trace names
# the source line of each frame (the other builds carry debug data of their own);
# compressed in the programs, where they would otherwise be most of the file.
target_compile_options(quillmar_options INTERFACE $<$<CONFIG:Release,MinSizeRel>:-g1>)
target_link_options(quillmar_options INTERFACE $<$<CONFIG:Release,MinSizeRel>:-gz>)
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

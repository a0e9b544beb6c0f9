# Compile options shared by every target of the project.
add_library(quillmar_options INTERFACE)
target_compile_options(quillmar_options INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  -Wnon-virtual-dtor -Woverloaded-virtual -Wimplicit-fallthrough)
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

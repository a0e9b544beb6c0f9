# What makes a cold build cheaper without changing what is built or checked.

# lld links the large test programs several times faster than ld.bfd,
# which matters most for the sanitizer builds with their debug lines.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" QUILLMAR_HAVE_LLD)
if(QUILLMAR_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# A compiler cache, when installed, makes a second build of the same sources
# on this machine almost free; depend mode skips the extra preprocessor run
# that would slow a cold build.
find_program(QUILLMAR_CCACHE ccache)
if(QUILLMAR_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_DEPEND=1 CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} ${QUILLMAR_CCACHE})
endif()

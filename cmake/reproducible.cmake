# The same commit gives the same bytes in whatever folder it is built and at
# whatever time, so that anyone can check a release against its source:
# - no absolute path of the checkout reaches the output (the file names of
#   assertions, debug information, LTO objects): the compilers write paths
#   below the source folder relative to it;
# - mingw's linker stamps every Windows program with the time of the link,
#   and the program's checksum with it; it is asked to leave the stamp 0.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
if(WIN32)
  add_link_options(LINKER:--no-insert-timestamp)
endif()

# Run after every link of the stub: fails the build when sfx.exe is larger
# than its limit. The stub travels with every archive made from it, and the
# limit is the size it has been promised to keep.
#   cmake -DSTUB=<path> -DLIMIT=<bytes> -P check_stub_size.cmake
file(SIZE ${STUB} size)
if(size GREATER LIMIT)
  math(EXPR over "${size} - ${LIMIT}")
  message(FATAL_ERROR "sfx.exe is ${size} bytes, ${over} over the stub's size limit of ${LIMIT} bytes: "
                      "make room before adding to it (docs/resources.md, \"The size limit\")")
endif()

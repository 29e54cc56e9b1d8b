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

# Nor may it hold the signature of a ZIP end record, or of a ZIP64 end
# record or locator, anywhere: with no archive behind it, or a small one,
# the stub's own search for the end record (the file's last 64 KiB) would
# find its constant and take itself for an archive, and so would a ZIP tool
# that appends an archive to it (src/formats/zip/zip_fields.h).
file(READ ${STUB} bytes HEX)
# A space after each byte: a match can then only start on a byte.
string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
foreach(signature "50 4b 05 06" "50 4b 06 06" "50 4b 06 07")
  string(FIND "${bytes}" "${signature} " found)
  if(NOT found EQUAL -1)
    math(EXPR offset "${found} / 3")
    message(FATAL_ERROR "sfx.exe holds the ZIP record signature ${signature} at offset ${offset}: "
                        "keep the signature's halves apart (src/formats/zip/zip_fields.h)")
  endif()
endforeach()

# libdeflate's compressor, built from the copy in third_party/libdeflate for
# both mksfx builds: Debian packages no mingw build of it, and one source for
# both keeps their archives byte for byte alike. The copy is upstream's code,
# unchanged, so it gets upstream's own relaxed warnings, not ours.
set(OSTREL_LIBDEFLATE_DIR ${CMAKE_SOURCE_DIR}/third_party/libdeflate)
add_library(ostrel_libdeflate STATIC ${OSTREL_LIBDEFLATE_DIR}/lib/deflate_compress.c
                                     ${OSTREL_LIBDEFLATE_DIR}/lib/utils.c)
set_target_properties(ostrel_libdeflate PROPERTIES C_STANDARD 99 C_EXTENSIONS ON POSITION_INDEPENDENT_CODE ON)
target_compile_options(ostrel_libdeflate PRIVATE -O2 -w)
# Its headers as system headers: our code that includes libdeflate.h keeps
# warnings as errors without tripping over upstream's style.
target_include_directories(ostrel_libdeflate SYSTEM PUBLIC ${OSTREL_LIBDEFLATE_DIR})

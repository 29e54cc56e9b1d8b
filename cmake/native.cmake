# The portable core built with the host compiler (preset "native", clang):
# native tests under AddressSanitizer and UBSan, differential tests against
# zlib, libFuzzer targets and the benchmark against zlib and libdeflate.

# The portable layers: platform (without its Windows-only sources, which are
# named *_win32.cpp and have *_portable.cpp stand-ins here), formats and
# engine, one library each, plus the portable pieces of ui (the text pane's
# conversions, fuzzed here, and the unpacking of the packed logo and texts).
file(GLOB PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/*.cpp)
list(FILTER PLATFORM_SOURCES EXCLUDE REGEX "_win32\\.cpp$")
file(GLOB_RECURSE FORMATS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/formats/*.cpp)
file(GLOB_RECURSE ENGINE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/engine/*.cpp)
set(UI_PORTABLE_SOURCES ${CMAKE_SOURCE_DIR}/src/ui/pane/text_to_html.cpp
                        ${CMAKE_SOURCE_DIR}/src/ui/dialogs/packed_dib.cpp
                        ${CMAKE_SOURCE_DIR}/src/ui/resource_table.cpp)

find_package(ZLIB REQUIRED)
# The cryptography of AES members: CNG in the stub, libcrypto here.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(GTest REQUIRED)
find_library(LIBDEFLATE_LIBRARY deflate REQUIRED)
find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h REQUIRED)

set(OSTREL_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)

# Text is UTF-16 in wchar_t, as on Windows. PUBLIC on each portable library:
# the tests, fuzzers and the benchmark that link one must agree on the size
# of wchar_t, or every function that passes text breaks between them.
set(OSTREL_WIDE_TEXT -fshort-wchar)

# glibc and libstdc++ were built for a 32-bit wchar_t, so their wide functions
# (wcslen, wmemcpy, swprintf, std::wstring...) misread our 16-bit text without
# any compiler warning. Portable code uses platform/wide_text.h instead; after
# each portable library is built, its imports are checked and the build fails
# when one of those functions shows up.
function(ostrel_forbid_wide_runtime target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DLIBRARY=$<TARGET_FILE:${target}>
            -P ${CMAKE_SOURCE_DIR}/cmake/check_wide_imports.cmake
    VERBATIM)
endfunction()

# One set of layer libraries: ostrel_platform<suffix>, ostrel_formats<suffix>
# and ostrel_engine<suffix>, each linking the one below, and
# ostrel_portable<suffix>, which stands for all of them.
function(ostrel_portable_layers suffix)
  set(options ${ARGN})
  foreach(layer platform formats engine ui_portable)
    string(TOUPPER ${layer} upper)
    set(target ostrel_${layer}${suffix})
    add_library(${target} STATIC ${${upper}_SOURCES})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(${target} PUBLIC ${options} ${OSTREL_WIDE_TEXT})
    ostrel_warnings(${target})
    ostrel_forbid_wide_runtime(${target})
  endforeach()
  target_link_libraries(ostrel_platform${suffix} PUBLIC OpenSSL::Crypto)
  target_link_libraries(ostrel_formats${suffix} PUBLIC ostrel_platform${suffix})
  target_link_libraries(ostrel_engine${suffix} PUBLIC ostrel_formats${suffix})
  target_link_libraries(ostrel_ui_portable${suffix} PUBLIC ostrel_formats${suffix})
  add_library(ostrel_portable${suffix} INTERFACE)
  target_link_libraries(ostrel_portable${suffix} INTERFACE ostrel_engine${suffix} ostrel_ui_portable${suffix})
endfunction()

# Plain build, for the benchmark.
ostrel_portable_layers("")

# The same sources under the sanitizers, for the tests.
ostrel_portable_layers(_checked ${OSTREL_SANITIZERS})
target_link_options(ostrel_portable_checked INTERFACE ${OSTREL_SANITIZERS})

# One test program per folder under tests/native, one CTest entry each.
file(GLOB NATIVE_AREAS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/native/*)
foreach(area_dir ${NATIVE_AREAS})
  if(NOT IS_DIRECTORY ${area_dir})
    continue()
  endif()
  get_filename_component(area ${area_dir} NAME)
  file(GLOB area_sources CONFIGURE_DEPENDS ${area_dir}/*.cpp)
  if(NOT area_sources)
    continue()
  endif()
  add_executable(native_${area} ${area_sources})
  ostrel_warnings(native_${area})
  target_include_directories(native_${area} PRIVATE ${CMAKE_SOURCE_DIR}/tests/native ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(native_${area} PRIVATE ostrel_portable_checked GTest::gtest_main ZLIB::ZLIB)
  add_test(NAME native.${area} COMMAND native_${area})
  set_tests_properties(native.${area} PROPERTIES TIMEOUT 600)
endforeach()

# The engine tests read the archive corpus from the source tree.
if(TARGET native_engine)
  target_compile_definitions(native_engine PRIVATE OSTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

# The ui tests read the logo the build draws and packs, as the stub stores it.
if(TARGET native_ui)
  include(${CMAKE_SOURCE_DIR}/cmake/art.cmake)
  add_dependencies(native_ui art)
  target_compile_definitions(native_ui PRIVATE OSTREL_ART_DIR="${ART_DIR}")
endif()

# The hostile-archive suite (tests/native/hostile) reads its inputs from the
# source tree. Its generator also makes hostile_run, the long runner behind
# scripts/hostile-long (the folder's *_test.cpp files are the suite's own).
if(TARGET native_hostile)
  target_compile_definitions(native_hostile PRIVATE OSTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  file(GLOB HOSTILE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/hostile/*.cpp)
  list(FILTER HOSTILE_SOURCES EXCLUDE REGEX "_test\\.cpp$")
  add_executable(hostile_run ${CMAKE_SOURCE_DIR}/tests/native/hostile/runner/hostile_run.cpp ${HOSTILE_SOURCES})
  ostrel_warnings(hostile_run)
  target_include_directories(hostile_run PRIVATE ${CMAKE_SOURCE_DIR}/tests/native/hostile
                             ${CMAKE_SOURCE_DIR}/tests/native ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(hostile_run PRIVATE OSTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(hostile_run PRIVATE ostrel_portable_checked ZLIB::ZLIB)
endif()

# libFuzzer targets: fuzz/<name>.cpp becomes fuzz_<name>.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  ostrel_portable_layers(_fuzz -fsanitize=fuzzer-no-link ${OSTREL_SANITIZERS})
  file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
  foreach(fuzz_source ${FUZZ_SOURCES})
    get_filename_component(name ${fuzz_source} NAME_WE)
    add_executable(fuzz_${name} ${fuzz_source})
    ostrel_warnings(fuzz_${name})
    target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(fuzz_${name} PRIVATE ostrel_portable_fuzz ZLIB::ZLIB)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer ${OSTREL_SANITIZERS})
  endforeach()
endif()

# Throughput against zlib and libdeflate (run by scripts/bench-native).
file(GLOB BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
if(BENCH_SOURCES)
  add_executable(inflate_bench ${BENCH_SOURCES})
  ostrel_warnings(inflate_bench)
  target_compile_options(inflate_bench PRIVATE -O2)
  target_include_directories(inflate_bench PRIVATE ${LIBDEFLATE_INCLUDE_DIR})
  target_link_libraries(inflate_bench PRIVATE ostrel_portable ZLIB::ZLIB ${LIBDEFLATE_LIBRARY})
endif()

# The builder tool and its tests.
include(${CMAKE_SOURCE_DIR}/cmake/mksfx.cmake)

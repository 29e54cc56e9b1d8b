# The portable core built with the host compiler (preset "native", clang):
# native tests under AddressSanitizer and UBSan, differential tests against
# zlib, libFuzzer targets and the benchmark against zlib and libdeflate.

# Sources that need no Windows header. Other portable parts join this list.
set(PORTABLE_SOURCES
  ${CMAKE_SOURCE_DIR}/src/formats/inflate/code_tables.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/inflate/inflater_state.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/crypt/traditional_cipher.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/crc32.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/bounded_copy.cpp
  ${CMAKE_SOURCE_DIR}/src/ui/pane/text_to_html.cpp
  ${CMAKE_SOURCE_DIR}/src/formats/script/script_grammar.cpp)

find_package(ZLIB REQUIRED)
find_package(GTest REQUIRED)
find_library(LIBDEFLATE_LIBRARY deflate REQUIRED)
find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h REQUIRED)

set(OSTREL_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)

# Plain build, for the benchmark.
add_library(ostrel_portable STATIC ${PORTABLE_SOURCES})
target_include_directories(ostrel_portable PUBLIC ${CMAKE_SOURCE_DIR}/src)
ostrel_warnings(ostrel_portable)

# The same sources under the sanitizers, for the tests.
add_library(ostrel_portable_checked STATIC ${PORTABLE_SOURCES})
target_include_directories(ostrel_portable_checked PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(ostrel_portable_checked PUBLIC ${OSTREL_SANITIZERS})
target_link_options(ostrel_portable_checked PUBLIC ${OSTREL_SANITIZERS})
ostrel_warnings(ostrel_portable_checked)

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
  target_include_directories(native_${area} PRIVATE ${CMAKE_SOURCE_DIR}/tests/native)
  target_link_libraries(native_${area} PRIVATE ostrel_portable_checked GTest::gtest_main ZLIB::ZLIB)
  add_test(NAME native.${area} COMMAND native_${area})
  set_tests_properties(native.${area} PROPERTIES TIMEOUT 600)
endforeach()

# libFuzzer targets: fuzz/<name>.cpp becomes fuzz_<name>.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_library(ostrel_portable_fuzz STATIC ${PORTABLE_SOURCES})
  target_include_directories(ostrel_portable_fuzz PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(ostrel_portable_fuzz PUBLIC -fsanitize=fuzzer-no-link ${OSTREL_SANITIZERS})
  ostrel_warnings(ostrel_portable_fuzz)
  file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
  foreach(fuzz_source ${FUZZ_SOURCES})
    get_filename_component(name ${fuzz_source} NAME_WE)
    add_executable(fuzz_${name} ${fuzz_source})
    ostrel_warnings(fuzz_${name})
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

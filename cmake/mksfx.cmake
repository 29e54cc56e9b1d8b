# mksfx, the tool that builds self-extracting archives: the stub, an optional
# message block and a ZIP archive of a folder, with the setup script as the
# archive's comment. Its --list and --test read a result back with the
# stub's own reader and extraction engine, so the tool links the portable
# layers: natively the plain (unsanitised, optimised) ones, in the Windows
# build the stub's own layer objects.
#
# Included by both native.cmake and stub.cmake; the host build makes
# build-native/bin/mksfx (scripts/build copies it to build/bin), the Windows
# build build/bin/mksfx.exe.

include(${CMAKE_SOURCE_DIR}/cmake/libdeflate.cmake)

file(GLOB MKSFX_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/mksfx/*.cpp)
list(FILTER MKSFX_SOURCES EXCLUDE REGEX "/main\\.cpp$")
if(WIN32)
  list(FILTER MKSFX_SOURCES EXCLUDE REGEX "_posix\\.cpp$")
else()
  list(FILTER MKSFX_SOURCES EXCLUDE REGEX "_win32\\.cpp$")
endif()

# The tool's library: everything but the entry point, so that the tests link
# the same code. One per set of portable layers it sits on.
function(mksfx_library name layers)
  add_library(${name} STATIC ${MKSFX_SOURCES})
  ostrel_warnings(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/tools ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(${name} PUBLIC OSTREL_VERSION="${PROJECT_VERSION}")
  # libdeflate's best level beats zlib's by a few percent on most payloads;
  # zlib streams the members too large to compress whole in memory.
  target_link_libraries(${name} PUBLIC ${layers} ostrel_libdeflate ZLIB::ZLIB)
  if(NOT WIN32)
    # The tool's code shares the layers' 16-bit wchar_t: the host's wide
    # functions must not creep in here either.
    ostrel_forbid_wide_runtime(${name})
  endif()
endfunction()

if(WIN32)
  # libz-mingw-w64-dev; the static archive, so that mksfx.exe runs alone.
  find_library(ZLIB_LIBRARY NAMES libz.a REQUIRED)
  find_package(ZLIB REQUIRED)
  # The layers' objects as a plain library (their fat LTO objects link
  # without LTO, as the unit tests link them).
  add_library(mksfx_layers STATIC $<TARGET_OBJECTS:sfx_platform> $<TARGET_OBJECTS:sfx_formats>
              $<TARGET_OBJECTS:sfx_engine>)
  target_include_directories(mksfx_layers PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(mksfx_layers PUBLIC shell32 ole32 advapi32 bcrypt user32)
  mksfx_library(mksfx_tool mksfx_layers)
  add_executable(mksfx ${CMAKE_SOURCE_DIR}/tools/mksfx/main.cpp)
  ostrel_warnings(mksfx)
  target_link_libraries(mksfx PRIVATE mksfx_tool)
  target_link_options(mksfx PRIVATE -municode -fno-lto $<$<NOT:$<CONFIG:Debug>>:-s>)
else()
  mksfx_library(mksfx_tool ostrel_portable)
  add_executable(mksfx ${CMAKE_SOURCE_DIR}/tools/mksfx/main.cpp)
  ostrel_warnings(mksfx)
  target_link_libraries(mksfx PRIVATE mksfx_tool)
  set_target_properties(mksfx PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

  # The tests run the tool's code under the sanitizers, over the checked layers.
  if(TARGET native_mksfx)
    mksfx_library(mksfx_tool_checked ostrel_portable_checked)
    target_compile_options(mksfx_tool_checked PRIVATE ${OSTREL_SANITIZERS})
    target_link_libraries(native_mksfx PRIVATE mksfx_tool_checked)
    target_compile_definitions(native_mksfx PRIVATE MKSFX_PROGRAM="$<TARGET_FILE:mksfx>")
    add_dependencies(native_mksfx mksfx)
  endif()
endif()

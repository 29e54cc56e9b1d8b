# The Windows stub (build/bin/sfx.exe), its resources and the unit tests that
# run under Wine through CTest's cross-compiling emulator (scripts/wine-run).

enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
# Everything runs on a bare Windows (or Wine) with no DLL of ours beside it.
set(CMAKE_EXE_LINKER_FLAGS "${CMAKE_EXE_LINKER_FLAGS} -static")
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                        _WIN32_WINNT=0x0601 WINVER=0x0601)
# Small code: the stub is downloaded with every archive. Not -fdata-sections:
# with it, mingw's GCC stores zero-initialised objects (the 64 KiB window, the
# reader state) as data in the file instead of .bss.
add_compile_options(-ffunction-sections)
# No run-time type information: nothing asks a type its name or casts
# dynamically, and without it every polymorphic class (the COM sites, the
# file systems, the observers) sheds its type record and the runtime's code
# that walks multiple-inheritance records (4.5 KB of the stub). Thrown and
# caught types keep theirs: the compiler still makes what a catch needs.
# Everything in this build, the tests and GoogleTest too, is compiled so:
# a test's class derived from one of the stub's would otherwise ask for the
# type record its base no longer has.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fno-rtti>)
# The stub is linked with link-time optimisation: the layers' small
# functions (a run's steps, the file system's wrappers) are inlined across
# files, which keeps the layered code as small as one file would be. The
# objects carry their ordinary code too (fat), so the test programs, which
# link the same objects, link as before without paying for it.
set(OSTREL_STUB_LTO $<$<NOT:$<CONFIG:Debug>>:-flto -ffat-lto-objects>)

include(${CMAKE_SOURCE_DIR}/cmake/art.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/texts.cmake)

# sfx.rc alone: the languages' texts reach it packed (cmake/texts.cmake).
set(RESOURCE_FILES ${CMAKE_SOURCE_DIR}/src/resources/sfx.rc)
add_library(sfx_resources OBJECT ${RESOURCE_FILES})
add_dependencies(sfx_resources art texts)
target_include_directories(sfx_resources PRIVATE ${ART_DIR} ${CMAKE_SOURCE_DIR}/src/resources)
set_source_files_properties(${RESOURCE_FILES} PROPERTIES
  OBJECT_DEPENDS "${ART_DIR}/app.ico;${ART_DIR}/logo.packed;${ART_DIR}/texts.packed;${ART_DIR}/manifest.xml;${CMAKE_SOURCE_DIR}/src/resources/resource_ids.h")
# windres reads the .rc as UTF-8 (#pragma code_page(65001) inside it).
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")
# The stub's version resource and its manifest show the project's version.
# It is stored without the comments and the indentation that explain it in
# the source (about 700 bytes of the file): the loader reads only the XML.
set(manifest_source ${CMAKE_SOURCE_DIR}/src/resources/manifest.xml.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest_source})
file(READ ${manifest_source} manifest)
string(REGEX REPLACE "<!--([^-]|-[^-])*-->" "" manifest "${manifest}")
string(REGEX REPLACE ">[ \t\r\n]+<" "><" manifest "${manifest}")
string(REGEX REPLACE "[ \t\r\n]+" " " manifest "${manifest}")
string(STRIP "${manifest}" manifest)
file(CONFIGURE OUTPUT ${ART_DIR}/manifest.xml CONTENT "${manifest}" @ONLY)
set_source_files_properties(${RESOURCE_FILES} PROPERTIES COMPILE_DEFINITIONS
  "OSTREL_VERSION_MAJOR=${PROJECT_VERSION_MAJOR};OSTREL_VERSION_MINOR=${PROJECT_VERSION_MINOR};OSTREL_VERSION_PATCH=${PROJECT_VERSION_PATCH}")

# One library per layer, each using only the layers below it (the include
# check in the test command holds the sources to that): platform < formats <
# engine < ui < app. The Windows build leaves out the stand-ins that only the
# native build uses (*_portable.cpp). sfx_core gathers every layer's objects
# but the entry point, so that the stub and the tests link the same code.
set(OSTREL_LAYERS platform formats engine ui app)
set(below "")
foreach(layer ${OSTREL_LAYERS})
  file(GLOB_RECURSE layer_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${layer}/*.cpp)
  list(FILTER layer_sources EXCLUDE REGEX "_portable\\.cpp$")
  # The entry point, and the program's own replacements of library error
  # paths, which only the stub itself takes (the tests link the library's).
  list(FILTER layer_sources EXCLUDE REGEX "/src/app/(main|library_failures)\\.cpp$")
  add_library(sfx_${layer} OBJECT ${layer_sources})
  target_include_directories(sfx_${layer} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(sfx_${layer} PRIVATE "${OSTREL_STUB_LTO}")
  ostrel_warnings(sfx_${layer})
  if(below)
    target_link_libraries(sfx_${layer} PUBLIC ${below})
  endif()
  set(below sfx_${layer})
endforeach()

add_library(sfx_core STATIC $<TARGET_OBJECTS:sfx_platform> $<TARGET_OBJECTS:sfx_formats>
            $<TARGET_OBJECTS:sfx_engine> $<TARGET_OBJECTS:sfx_ui> $<TARGET_OBJECTS:sfx_app>)
target_include_directories(sfx_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
# Only DLLs the system always takes from its own folder: scripts/check-imports
# holds the stub to that list. Anything else (bcrypt, crypt32) is loaded at
# run time from the system folder, and so is comctl32, at the first window
# (ui/common_controls.h); the tests call it directly.
target_link_libraries(sfx_core PUBLIC
  comctl32 ole32 oleaut32 uuid shell32 shlwapi gdi32 user32 advapi32)

# The program's own terminate handler (app/terminate_handler.cpp) replaces the
# runtime's, which is referenced only from inside libstdc++: without asking
# for it by name, the linker never takes it from the static library.
target_link_options(sfx_core INTERFACE "-Wl,--undefined=_ZN9__gnu_cxx27__verbose_terminate_handlerEv")

add_executable(sfx WIN32 ${CMAKE_SOURCE_DIR}/src/app/main.cpp ${CMAKE_SOURCE_DIR}/src/app/library_failures.cpp
               $<TARGET_OBJECTS:sfx_resources>)
ostrel_warnings(sfx)
target_compile_options(sfx PRIVATE "${OSTREL_STUB_LTO}")
target_link_libraries(sfx PRIVATE sfx_core)
# The link-time optimisation sees the whole program as one piece: split
# for two jobs, each half keeps its own copies of what both call and cannot
# inline across the cut (2 KB more).
target_link_options(sfx PRIVATE -municode -mwindows
                    "$<$<NOT:$<CONFIG:Debug>>:-s;-flto;-flto-partition=one>" -Wl,--gc-sections)
# The process starts at the program's own entry (app/main.cpp, StubStart),
# without the C runtime's start-up objects: it does the little of their work
# the program needs, in a tenth of their size. One piece of that work, the
# run-time relocation of data imported from DLLs, is made unnecessary here:
# the link refuses to import data that would need it.
target_link_options(sfx PRIVATE -nostartfiles -Wl,-e,StubStart -Wl,--disable-auto-import -Wl,--disable-runtime-pseudo-reloc)
# The stub links the C++ runtime built for Windows threads. The POSIX-threads
# one, which the compiler links by default, makes static locals' guards, the
# exception machinery's lock and its per-thread state go through a whole
# POSIX thread library (about 26 KB of the file, with its imports) that no
# code of ours calls. The objects are the same; only the libstdc++ and
# libgcc the link finds first change. That runtime has no std::thread: a
# thread of the stub is the system's (CreateThread), and one made with
# std::thread fails this link. The tests keep the default runtime, whose
# threads GoogleTest uses.
execute_process(COMMAND ${OSTREL_WIN32_THREADS_CC} -print-libgcc-file-name
                OUTPUT_VARIABLE win32_threads_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE win32_threads_failed ERROR_QUIET)
get_filename_component(OSTREL_WIN32_THREADS_LIBS "${win32_threads_libgcc}" DIRECTORY)
if(win32_threads_failed OR NOT EXISTS "${OSTREL_WIN32_THREADS_LIBS}/libstdc++.a")
  message(FATAL_ERROR "the stub links the C++ runtime for Windows threads: "
                      "${OSTREL_WIN32_THREADS_CC} (package g++-mingw-w64-x86-64-win32) is missing")
endif()
target_link_options(sfx PRIVATE "-L${OSTREL_WIN32_THREADS_LIBS}")
# A stub that imports a DLL Windows may take from the download folder fails
# the build, and so does one larger than 200 KiB: the size promised for it,
# with room kept under it for the work still to come (docs/resources.md,
# "The size limit").
set(OSTREL_STUB_SIZE_LIMIT 204800)
add_custom_command(TARGET sfx POST_BUILD
  COMMAND stat -c "stub size: %s bytes (%n)" $<TARGET_FILE:sfx>
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check-imports $<TARGET_FILE:sfx>
  COMMAND ${CMAKE_COMMAND} -DSTUB=$<TARGET_FILE:sfx> -DLIMIT=${OSTREL_STUB_SIZE_LIMIT}
          -P ${CMAKE_SOURCE_DIR}/cmake/check_stub_size.cmake
  VERBATIM)

# GoogleTest, cross-built from Debian's sources.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Archives made at test time by real tools (Python zipfile, Info-ZIP, 7z, bsdtar).
include(${CMAKE_SOURCE_DIR}/cmake/fixtures.cmake OPTIONAL)

# One test program per subsystem folder under tests/unit, one CTest entry each.
file(GLOB UNIT_AREAS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/unit/*)
foreach(area_dir ${UNIT_AREAS})
  if(NOT IS_DIRECTORY ${area_dir})
    continue()
  endif()
  get_filename_component(area ${area_dir} NAME)
  file(GLOB area_sources CONFIGURE_DEPENDS ${area_dir}/*.cpp)
  if(NOT area_sources)
    continue()
  endif()
  add_executable(unit_${area} ${area_sources} ${CMAKE_SOURCE_DIR}/tests/unit_support/hang_guard.cpp
                 $<TARGET_OBJECTS:sfx_resources>)
  ostrel_warnings(unit_${area})
  target_include_directories(unit_${area} PRIVATE ${CMAKE_SOURCE_DIR}/tests/unit ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(unit_${area} PRIVATE sfx_core GTest::gtest_main)
  # The core's objects are fat: the tests link their ordinary code.
  target_link_options(unit_${area} PRIVATE -fno-lto)
  add_test(NAME unit.${area} COMMAND unit_${area})
  set_tests_properties(unit.${area} PROPERTIES TIMEOUT 300)
  if(DEFINED UNIT_FIXTURES_${area})
    set_tests_properties(unit.${area} PROPERTIES FIXTURES_REQUIRED "${UNIT_FIXTURES_${area}}")
  endif()
endforeach()

# Helper programs for the whole-program tests (tests/tools/<name>/*.cpp).
file(GLOB TOOL_DIRS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/tests/tools/*)
foreach(tool_dir ${TOOL_DIRS})
  if(NOT IS_DIRECTORY ${tool_dir})
    continue()
  endif()
  get_filename_component(tool ${tool_dir} NAME)
  file(GLOB tool_sources CONFIGURE_DEPENDS ${tool_dir}/*.cpp)
  add_executable(${tool} ${tool_sources})
  ostrel_warnings(${tool})
  target_link_libraries(${tool} PRIVATE user32 shell32 ole32 uuid version)
  target_link_options(${tool} PRIVATE -municode)
endforeach()

# A DLL under a system DLL's name that marks being loaded, for the test that
# setup.exe loads nothing from its own folder (build/bin/planted.dll).
add_library(planted_dll SHARED ${CMAKE_SOURCE_DIR}/tests/fixtures/planted_dll/planted_dll.c)
set_target_properties(planted_dll PROPERTIES PREFIX "" OUTPUT_NAME planted)

# Whole-program tests: scripts under tests/e2e, run by CTest with the stub built.
file(GLOB E2E_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/test_*.py)
foreach(e2e ${E2E_TESTS})
  get_filename_component(name ${e2e} NAME_WE)
  add_test(NAME e2e.${name}
           COMMAND ${Python3_EXECUTABLE} ${e2e} --build-dir ${CMAKE_BINARY_DIR}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(e2e.${name} PROPERTIES TIMEOUT 600)
endforeach()
# It changes the prefix's DPI, which every Wine program started meanwhile would get.
set_tests_properties(e2e.test_dialog_layout PROPERTIES RUN_SERIAL TRUE)

# The builder tool, cross-built (build/bin/mksfx.exe).
include(${CMAKE_SOURCE_DIR}/cmake/mksfx.cmake)

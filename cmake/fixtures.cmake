# Archives for the ZIP reader and extraction tests, made at test time by real
# tools (tests/fixtures/make_zip_fixtures.py) into <build>/fixtures/zip. The
# unit tests run with the build folder as their working folder and find the
# archives at fixtures\zip relative to it.
add_test(NAME fixture.zip
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/fixtures/make_zip_fixtures.py
                 ${CMAKE_BINARY_DIR}/fixtures/zip)
set_tests_properties(fixture.zip PROPERTIES FIXTURES_SETUP zip_archives TIMEOUT 300)
set(UNIT_FIXTURES_zip zip_archives)
set(UNIT_FIXTURES_extract zip_archives)

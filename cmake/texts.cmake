# The dialogs and string tables of every language, compiled on their own
# (src/resources/texts.rc) and packed into one zlib stream,
# <build>/generated/texts.packed, which sfx.rc stores as RCDATA IDR_TEXTS
# (scripts/pack-texts.py, src/ui/resource_table.h). Needs ART_DIR
# (cmake/art.cmake) and the RC language.
file(GLOB TEXT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/resources/languages/*.rc)
add_custom_command(
  OUTPUT ${ART_DIR}/texts.res
  COMMAND ${CMAKE_RC_COMPILER} -c 65001 -I ${CMAKE_SOURCE_DIR}/src/resources
          -DUNICODE -D_UNICODE -DWIN32_LEAN_AND_MEAN -DNOMINMAX -DWINVER=0x0601 -D_WIN32_WINNT=0x0601
          -O res ${CMAKE_SOURCE_DIR}/src/resources/texts.rc ${ART_DIR}/texts.res
  DEPENDS ${CMAKE_SOURCE_DIR}/src/resources/texts.rc ${CMAKE_SOURCE_DIR}/src/resources/resource_ids.h
          ${TEXT_SOURCES}
  COMMENT "Compiling the texts of every language")
add_custom_command(
  OUTPUT ${ART_DIR}/texts.packed
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/pack-texts.py ${ART_DIR}/texts.res ${ART_DIR}/texts.packed
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/pack-texts.py ${ART_DIR}/texts.res
  COMMENT "Packing the texts")
add_custom_target(texts DEPENDS ${ART_DIR}/texts.packed)

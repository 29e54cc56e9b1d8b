# Our own artwork, drawn by a script, never copied from anywhere, into
# <build>/generated: the icon, the logo, and the logo packed as the stub
# stores it (a zlib stream of its bitmap; src/ui/dialogs/packed_dib.h).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ART_DIR ${CMAKE_BINARY_DIR}/generated)
add_custom_command(
  OUTPUT ${ART_DIR}/app.ico ${ART_DIR}/logo.bmp
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/make-art.py ${ART_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make-art.py
  COMMENT "Drawing the icon and the logo")
add_custom_command(
  OUTPUT ${ART_DIR}/logo.packed
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/pack-bitmap.py ${ART_DIR}/logo.bmp ${ART_DIR}/logo.packed
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/pack-bitmap.py ${ART_DIR}/logo.bmp
  COMMENT "Packing the logo")
add_custom_target(art DEPENDS ${ART_DIR}/app.ico ${ART_DIR}/logo.bmp ${ART_DIR}/logo.packed)

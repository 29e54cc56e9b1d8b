# Fails when a portable library imports a wide-character function from the
# host's C or C++ runtime.
#
# The native build compiles with -fshort-wchar so that wchar_t is a UTF-16
# code unit as on Windows, but glibc and libstdc++ were built for a 32-bit
# wchar_t: wcslen, wmemcpy, swprintf, std::wstring and their kin would read
# two of our characters as one and run past terminators, and nothing in the
# compiler warns about it. The portable code uses platform/wide_text.h
# instead; this check keeps it that way by looking at what the objects
# actually import, which also catches calls that come in through inline
# library code.
#
#   cmake -DNM=<nm> -DLIBRARY=<static library> -P check_wide_imports.cmake

if(NOT NM OR NOT LIBRARY)
  message(FATAL_ERROR "check_wide_imports: NM and LIBRARY must be given")
endif()

execute_process(COMMAND ${NM} -u -C ${LIBRARY}
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE errors
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "check_wide_imports: ${NM} failed on ${LIBRARY}: ${errors}")
endif()

# C functions that take or return wchar_t text, with the prefixes and
# suffixes glibc uses for its fortified and C23 variants (__wmemcpy_chk,
# __isoc23_wcstol, fgetwc_unlocked).
set(c_names "wcs[a-z_]*|wmem[a-z_]*|wcr?tomb|wctob|btowc|wcwidth"
            "|mb(s|sr|snr)?r?towcs?|v?[fs]?w(printf|scanf)|f?(get|put)w(c|s|char)"
            "|ungetwc|fwide")
string(JOIN "" c_names ${c_names})
set(c_pattern "^(__isoc99_|__isoc23_|__)?(${c_names})(_chk|_unlocked|_l)?$")
# Anything of libstdc++ instantiated on wchar_t (basic_string, char_traits,
# streams, locale facets) and the wide standard streams.
set(cxx_pattern "<wchar_t|wstring|std::wc(out|err|in|log)")

# Demangled names may hold ';' and brackets, which CMake lists would take
# apart; neither matters to the patterns.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "[" "(" listing "${listing}")
string(REPLACE "]" ")" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(member "")
set(found "")
foreach(line IN LISTS lines)
  if(line MATCHES "^(.+):$")
    set(member "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ *[Uw] (.+)$")
    set(symbol "${CMAKE_MATCH_1}")
    if(symbol MATCHES "${c_pattern}" OR symbol MATCHES "${cxx_pattern}")
      string(APPEND found "\n  ${member}: ${symbol}")
    endif()
  endif()
endforeach()

if(found)
  message(FATAL_ERROR
    "${LIBRARY} imports wide-character functions of the host runtime, which "
    "assume a 32-bit wchar_t; use platform/wide_text.h instead:${found}")
endif()

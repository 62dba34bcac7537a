# Makes one file of a package from its source:
#   cmake -DMODE=<mode> -DSOURCE=<file> -DTARGET=<file> -P package_file.cmake
# Modes:
#   gzip       compressed, as Debian keeps manual pages and changelogs
#   crlf       text with CR LF line ends, for Windows editors
#   man-text   a manual page set as plain text by groff, with CR LF ends
cmake_minimum_required(VERSION 3.25)

if(MODE STREQUAL "gzip")
  # -n leaves the name and time out, so the same source gives the same bytes.
  execute_process(COMMAND gzip -9 -n -c "${SOURCE}" OUTPUT_FILE "${TARGET}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${SOURCE}: ${status}")
  endif()
  return()
endif()

if(MODE STREQUAL "man-text")
  # No overstriking and no escape sequences: text any editor shows as it is.
  execute_process(COMMAND groff -man -Tascii -P-c -P-b -P-o -P-u "${SOURCE}"
                  OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "groff ${SOURCE}: ${status}")
  endif()
elseif(MODE STREQUAL "crlf")
  file(READ "${SOURCE}" text)
else()
  message(FATAL_ERROR "package_file.cmake: unknown MODE \"${MODE}\"")
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${TARGET}" "${text}")

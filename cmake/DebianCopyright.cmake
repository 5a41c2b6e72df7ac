# Writes OUT, the .deb's copyright file in Debian's machine-readable format,
# from IN (LICENSE): the holder from its "Copyright (c) YEAR HOLDER" line, and
# the permission and warranty text after that line as the licence. Debian
# calls the MIT licence of this text "Expat" ("MIT" names several). PACKAGE is
# the upstream name.

file(READ ${IN} text)
string(REPLACE "\r" "" text "${text}")
if(NOT text MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "${IN}: no \"Copyright (c) YEAR HOLDER\" line followed by the licence")
endif()
set(holder "${CMAKE_MATCH_1}")
set(licence "${CMAKE_MATCH_2}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
# Continuation lines start with a space; an empty line is " .".
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence " ${licence}")

file(WRITE ${OUT}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ${PACKAGE}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: Expat\n"
  "${licence}\n")

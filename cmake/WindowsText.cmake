# Writes a text file for the Windows package, with CRLF line ends.
#   MODE=copy: IN copied as it is.
#   MODE=man:  IN is a man page, rendered to plain ASCII by GROFF (no bold or
#              underline by overstriking, no escape sequences).
if(MODE STREQUAL "man")
  execute_process(COMMAND ${GROFF} -T ascii -man -P -c -P -b -P -o -P -u ${IN}
                  OUTPUT_VARIABLE text RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "groff failed on ${IN}: ${errors}")
  endif()
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
file(WRITE ${OUT} "${text}")

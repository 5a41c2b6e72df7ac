# Writes OUT, IN compressed by GZIP as Debian's policy asks of man pages and
# documentation: gzip -9n, best compression and no name or time stamp in the
# header, so that the same input always gives the same bytes.
execute_process(COMMAND ${GZIP} -9n -c ${IN} OUTPUT_FILE ${OUT}.part RESULT_VARIABLE status
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT}.part)
  message(FATAL_ERROR "gzip failed on ${IN}: ${errors}")
endif()
file(RENAME ${OUT}.part ${OUT})

# Writes the demo image, runs d88cut on it in a scratch folder and lists what
# it wrote. Called by the "demo" target with MAKE_DEMO, D88CUT and WORK_DIR set,
# and EMULATOR (a list, empty in a native build) in a cross build: wine or qemu.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(COMMAND ${EMULATOR} "${MAKE_DEMO}" "${WORK_DIR}/demo.d88" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not write the demo image")
endif()
# The tool's lines are Shift_JIS; a terminal is most likely UTF-8, so show them
# decoded when iconv is there. The tool's own bytes are not changed.
find_program(ICONV iconv)
if(ICONV)
  execute_process(COMMAND ${EMULATOR} "${D88CUT}" demo.d88
                  COMMAND "${ICONV}" -f SHIFT_JIS -t UTF-8
                  WORKING_DIRECTORY "${WORK_DIR}" RESULTS_VARIABLE statuses)
  list(GET statuses 0 status)
  list(GET statuses 1 iconvStatus)
  if(NOT iconvStatus EQUAL 0)
    message(WARNING "iconv could not decode the lines above (status ${iconvStatus})")
  endif()
else()
  message("(iconv not found: the lines below are Shift_JIS)")
  execute_process(COMMAND ${EMULATOR} "${D88CUT}" demo.d88 WORKING_DIRECTORY "${WORK_DIR}"
                  RESULT_VARIABLE status)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "d88cut exited with status ${status}")
endif()
file(GLOB written RELATIVE "${WORK_DIR}" "${WORK_DIR}/*")
list(REMOVE_ITEM written demo.d88)
list(SORT written)
list(LENGTH written count)
message("${count} files in ${WORK_DIR}:")
foreach(name IN LISTS written)
  file(SIZE "${WORK_DIR}/${name}" size)
  string(LENGTH "${size}" width)
  math(EXPR padding "8 - ${width}")
  string(REPEAT " " ${padding} pad)
  message("  ${pad}${size}  ${name}")
endforeach()

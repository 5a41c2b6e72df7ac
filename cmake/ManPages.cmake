# The man pages as they are installed and packaged: doc/NAME.1 with the
# project's version filled in for @PROJECT_VERSION@ (its .TH line), and on
# hosts other than Windows gzipped with gzip -9n, as Debian's policy asks.
# The Windows package renders the same filled-in page as text.

find_program(D88CUT_GZIP gzip NO_CMAKE_FIND_ROOT_PATH)
if(NOT D88CUT_GZIP AND NOT WIN32)
  message(WARNING "gzip not found: the man pages are installed uncompressed")
endif()

# d88cut_gzip(IN OUT): a build step that writes OUT, IN compressed with gzip -9n.
function(d88cut_gzip in out)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DGZIP=${D88CUT_GZIP} -DIN=${in} -DOUT=${out}
            -P ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake
    DEPENDS ${in} ${PROJECT_SOURCE_DIR}/cmake/GzipFile.cmake
    COMMENT "gzip -9n ${in}"
    VERBATIM)
endfunction()

# d88cut_man_page(NAME): the page of section 1 for NAME, built with every build
# and installed with the tool. The filled-in page is
# ${PROJECT_BINARY_DIR}/man/NAME.1.
function(d88cut_man_page name)
  set(page ${PROJECT_BINARY_DIR}/man/${name}.1)
  configure_file(${PROJECT_SOURCE_DIR}/doc/${name}.1 ${page} @ONLY)
  if(D88CUT_GZIP AND NOT WIN32)
    d88cut_gzip(${page} ${page}.gz)
    add_custom_target(${name}_man_page ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  else()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endfunction()

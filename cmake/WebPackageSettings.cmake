# cpack's settings for an Emscripten build, read after the others: one zip,
# d88cut-VERSION-web.zip, unpacking to d88cut-VERSION-web/ with the page's
# files alone (the web component). Nothing is stripped: the .js files are no
# programs to strip, and the .wasm is served as linked.
set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL web)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-web")

# Read at the end of the top CMakeLists.txt in an Emscripten build (see
# Web.cmake), once Packaging.cmake's include(CPack) has written
# CPackConfig.cmake: the web package's settings go at its end, so that cpack
# reads them last.
file(APPEND ${CPACK_OUTPUT_CONFIG_FILE}
     "\n# The page's package (cmake/WebPackage.cmake)\n"
     "include(\"${CMAKE_CURRENT_LIST_DIR}/WebPackageSettings.cmake\")\n")

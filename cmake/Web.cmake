# The Emscripten build (emcmake cmake -S . -B build-web): the page in web/ and
# its package, d88cut-VERSION-web.zip. Included from the top CMakeLists.txt
# before the tools' folders, so that the link setting below reaches them too.
if(NOT EMSCRIPTEN)
  return()
endif()

# An optimised link (-O2 and up without -g) runs emscripten's acorn-based
# optimizer, which Debian installs under /usr/share/nodejs, where only
# Debian's own node looks without being told.
set(_node_path /usr/share/nodejs)
if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "")
  set(_node_path "$ENV{NODE_PATH}:${_node_path}")
endif()
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${_node_path})

# cpack reads this file when it runs, after the settings of Packaging.cmake,
# so the web package keeps its own generator, contents and name.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/WebPackage.cmake)

add_subdirectory(web)

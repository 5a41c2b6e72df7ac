# The Emscripten build (emcmake cmake -S . -B build-web): the page in web/.
# Included from the top CMakeLists.txt before the tools' folders, so that the
# link setting below reaches them too. Its package, d88cut-VERSION-web.zip,
# is made by cmake/Packaging.cmake.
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

# GoogleTest's tests run in the native builds; the page's own tests are the
# browser tests in web/tests/, run by node against this build's page.
set(D88CUT_BUILD_TESTS OFF)

add_subdirectory(web)

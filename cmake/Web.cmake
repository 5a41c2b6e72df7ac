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

# The page is served to every user, so it is always built small: optimised
# for size and without debug info, whatever the build type (README's default,
# RelWithDebInfo, would ship a WebAssembly file fifteen times as large). These
# flags reach the link too, where they set how far emscripten shrinks the
# WebAssembly and the glue. D88CUT_WEB_DEBUG=ON leaves the build type's flags
# alone and adds the debug info, for a developer's debugger.
option(D88CUT_WEB_DEBUG "Build the page with the build type's flags and debug info" OFF)
string(TOUPPER "${CMAKE_BUILD_TYPE}" _build_type)
foreach(_config DEBUG RELEASE RELWITHDEBINFO MINSIZEREL ${_build_type})
  if(D88CUT_WEB_DEBUG)
    string(APPEND CMAKE_CXX_FLAGS_${_config} " -g")
  else()
    set(CMAKE_CXX_FLAGS_${_config} "-Oz -DNDEBUG")
  endif()
endforeach()

# GoogleTest's tests run in the native builds; the page's own tests are the
# browser tests in web/tests/, run by node against this build's page.
set(D88CUT_BUILD_TESTS OFF)

add_subdirectory(web)

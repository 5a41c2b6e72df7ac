# What both cross toolchain files share: headers and libraries come from the
# target's tree (ROOT) and from the prefixes given in CMAKE_PREFIX_PATH (a
# GoogleTest built with the same toolchain file), never from the host; programs
# (emulators, groff, gzip) are the host's.
#   d88cut_cross_find_root(ROOT)
macro(d88cut_cross_find_root root)
  set(CMAKE_FIND_ROOT_PATH ${root})
  if(CMAKE_PREFIX_PATH)
    list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
  endif()
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
endmacro()

# Read by cpack for each generator in turn: the install components that its
# package holds, as cmake/Packaging.cmake lists them.
set(CPACK_COMPONENTS_ALL ${CPACK_D88CUT_COMPONENTS_${CPACK_GENERATOR}})
# The archives unpack into a folder named as the package (a component archive
# has no top folder by default); the .deb's files lie at its root.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

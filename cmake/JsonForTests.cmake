# d88cut_json: nlohmann-json's headers, for the tests and the fuzz targets that
# parse the tools' JSON; not made when they are not found. The library is
# header-only and the same for every target, so a cross build takes the
# host's copy too, but through a folder that holds only its headers: the
# host's include folder itself would put the host's C library before the
# target's.
if(TARGET d88cut_json)
  return()
endif()
find_path(D88CUT_JSON_INCLUDE nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH)
if(NOT D88CUT_JSON_INCLUDE)
  return()
endif()
set(json_only ${PROJECT_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${json_only})
file(CREATE_LINK ${D88CUT_JSON_INCLUDE}/nlohmann ${json_only}/nlohmann SYMBOLIC COPY_ON_ERROR)
add_library(d88cut_json INTERFACE)
target_include_directories(d88cut_json SYSTEM INTERFACE ${json_only})

# Packages made with cpack, all carrying the version of project(d88cut VERSION ...):
#   Windows (MinGW-w64 cross build): d88cut-VERSION-win64.zip holding d88cut.exe,
#     d88ls.exe, README.txt and the man pages as plain text, all at the top.
#   Linux: d88cut_VERSION_ARCH.deb and d88cut-VERSION-Linux-ARCH.tar.gz holding the
#     ordinary install (bin/d88cut, bin/d88ls, share/man/man1/*.1,
#     share/bash-completion/completions/*).
#
# Include it from the top CMakeLists.txt after the install() rules:
#   include(cmake/Packaging.cmake)
# then: cmake --build BUILD --target package   (or: cd BUILD && cpack)
#
# Needs groff for the Windows text pages (Debian's groff-base, which man-db
# needs, so a machine with `man` has it).

set(CPACK_PACKAGE_NAME d88cut)
set(CPACK_PACKAGE_VENDOR "d88cut")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Cut the data files of a known disk set out of D88 floppy-disk images")
set(CPACK_PACKAGE_DESCRIPTION
    "d88cut recognises disks A, B and D of one multi-disk set in a D88 file and copies fixed runs of sectors into raw files; d88ls lists the disks and tracks of a D88 file.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  # A layout of its own in a component of its own, so that the install rules of
  # the top CMakeLists.txt (bin/, share/man/) stay as they are.
  set(_text_dir ${PROJECT_BINARY_DIR}/package-text)
  find_program(D88CUT_GROFF groff NO_CMAKE_FIND_ROOT_PATH)
  if(NOT D88CUT_GROFF)
    message(WARNING "groff not found (Debian: groff-base): the Windows package has no man pages")
  endif()
  set(_texts ${_text_dir}/README.txt)
  add_custom_command(OUTPUT ${_text_dir}/README.txt
    COMMAND ${CMAKE_COMMAND} -DMODE=copy -DIN=${PROJECT_SOURCE_DIR}/README.md
            -DOUT=${_text_dir}/README.txt -P ${CMAKE_CURRENT_LIST_DIR}/WindowsText.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${CMAKE_CURRENT_LIST_DIR}/WindowsText.cmake
    COMMENT "README.txt for the Windows package")
  if(D88CUT_GROFF)
    foreach(_page d88cut d88ls)
      if(EXISTS ${PROJECT_SOURCE_DIR}/doc/${_page}.1)
        add_custom_command(OUTPUT ${_text_dir}/${_page}.txt
          COMMAND ${CMAKE_COMMAND} -DMODE=man -DGROFF=${D88CUT_GROFF}
                  -DIN=${PROJECT_SOURCE_DIR}/doc/${_page}.1 -DOUT=${_text_dir}/${_page}.txt
                  -P ${CMAKE_CURRENT_LIST_DIR}/WindowsText.cmake
          DEPENDS ${PROJECT_SOURCE_DIR}/doc/${_page}.1 ${CMAKE_CURRENT_LIST_DIR}/WindowsText.cmake
          COMMENT "${_page}.txt (the man page as text) for the Windows package")
        list(APPEND _texts ${_text_dir}/${_page}.txt)
      endif()
    endforeach()
  endif()
  add_custom_target(package_texts ALL DEPENDS ${_texts})

  set(_programs d88cut)
  if(TARGET d88ls)
    list(APPEND _programs d88ls)
  endif()
  install(TARGETS ${_programs} RUNTIME DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)
  install(FILES ${_texts} DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL windows)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  # Unpacks into d88cut-VERSION-win64\ (a component archive has no top folder by default).
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
else()
  set(CPACK_GENERATOR DEB TGZ)
  # Debian's name for the target processor (a cross build is not the host's).
  set(_deb_arch_x86_64 amd64)
  set(_deb_arch_AMD64 amd64)
  set(_deb_arch_aarch64 arm64)
  set(_deb_arch_arm64 arm64)
  set(_deb_arch_i686 i386)
  set(_deb_arch_i386 i386)
  set(_deb_arch_powerpc powerpc)
  set(_deb_arch_ppc powerpc)
  set(_deb_arch_ppc64 ppc64)
  set(_deb_arch_ppc64le ppc64el)
  set(_deb_arch_s390x s390x)
  set(_deb_arch_riscv64 riscv64)
  if(DEFINED _deb_arch_${CMAKE_SYSTEM_PROCESSOR})
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${_deb_arch_${CMAKE_SYSTEM_PROCESSOR}})
    set(_arch ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
  else()
    set(_arch ${CMAKE_SYSTEM_PROCESSOR})
  endif()
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-Linux-${_arch})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "d88cut developers <d88cut@localhost>")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # dpkg-shlibdeps only knows the host's libraries; a static cross build needs none.
  if(NOT CMAKE_CROSSCOMPILING)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  # The .deb installs under /usr (its default); the archive unpacks to
  # d88cut-VERSION-Linux-ARCH/{bin,share}.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
endif()

include(CPack)

# Packages made with cpack, all carrying the project's version (the newest
# entry of CHANGELOG.md):
#   Linux: d88cut_VERSION_ARCH.deb, a Debian binary package: /usr/bin/d88cut
#     and d88ls, their man pages gzipped, and in /usr/share/doc/d88cut/ the
#     copyright file (machine-readable, from LICENSE), changelog.gz (made from
#     CHANGELOG.md), the user README (doc/README.user.md as README.md) and
#     its Japanese one (README.ja.md), and the bash completions in
#     /usr/share/bash-completion/completions/;
#     d88cut-VERSION-Linux-ARCH.tar.gz: d88cut-VERSION-Linux-ARCH/ with
#     LICENSE, README.md and README.ja.md (the same user READMEs), bin/,
#     share/man/man1/ and share/bash-completion/completions/.
#   Windows (MinGW-w64 cross build): d88cut-VERSION-win64.zip, unpacking to
#     d88cut-VERSION-win64\ with d88cut.exe, d88ls.exe, LICENSE.txt, README.txt,
#     README.ja.txt and the man pages as plain text (d88cut.txt, d88ls.txt),
#     the texts with CRLF line ends.
#   Emscripten build (emcmake cmake, cmake/Web.cmake): d88cut-VERSION-web.zip,
#     unpacking to d88cut-VERSION-web/ with the page's files alone.
#
# Include it from the top CMakeLists.txt after the install() rules:
#   include(cmake/Packaging.cmake)
# then: cmake --build BUILD --target package   (or: cd BUILD && cpack)
#
# What goes where, by install component:
#   Unspecified  install() with no COMPONENT: the ordinary install (the
#                programs and the man pages); in both Linux packages.
#   deb          only in the .deb (EXCLUDE_FROM_ALL).
#   archive      only in the .tar.gz (EXCLUDE_FROM_ALL).
#   windows      everything in the .zip (EXCLUDE_FROM_ALL).
#   web          everything in the page's .zip (EXCLUDE_FROM_ALL).
# So a new file for every Linux package needs only its install() rule, one
# for a single package the COMPONENT of that package.
#
# Needs groff for the Windows text pages (Debian's groff-base, which man-db
# needs, so a machine with `man` has it); gzip, and dpkg-shlibdeps (dpkg-dev)
# for the .deb.

set(CPACK_PACKAGE_NAME d88cut)
set(CPACK_PACKAGE_VENDOR "The d88cut authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut the data files of a known disk set out of D88 images")
# Debian's long description: lines of at most 80 columns, an empty line
# between paragraphs.
set(CPACK_PACKAGE_DESCRIPTION
    "d88cut recognises disks A, B and D of one multi-disk set in a D88 file (a
file of one or more floppy-disk images) by probing fixed sectors, and copies
fixed runs of their sectors into raw files (BIOS, PROG, MUS00 to MUS13). Each
file replaces an earlier one only once it is complete, and every problem with
the image or an output file is reported with a truthful exit status.

d88ls lists the disks, tracks and sector IDs of a D88 file, with what is
unusual about each record, to show why a disk is not recognised or a file
comes out short.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/doc/README.user.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
# Each generator makes one package of the components it takes (chosen by
# cmake/PackageComponents.cmake, which cpack reads for each generator).
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageComponents.cmake)
set(CPACK_D88CUT_COMPONENTS_DEB Unspecified deb)
set(CPACK_D88CUT_COMPONENTS_TGZ Unspecified archive)
set(CPACK_D88CUT_COMPONENTS_ZIP windows)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)

set(_user_readme ${PROJECT_SOURCE_DIR}/doc/README.user.md)
set(_user_readme_ja ${PROJECT_SOURCE_DIR}/doc/README.ja.md)
set(_package_dir ${PROJECT_BINARY_DIR}/package-files)

if(EMSCRIPTEN)
  # The page's folder (web/CMakeLists.txt installs it as the web component);
  # the programs and man pages of the ordinary install are no part of it.
  # Nothing is stripped: the .js files are no programs to strip, and the
  # .wasm is served as linked.
  set(CPACK_GENERATOR ZIP)
  set(CPACK_D88CUT_COMPONENTS_ZIP web)
  set(CPACK_STRIP_FILES OFF)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-web)
elseif(WIN32)
  # A layout of its own in a component of its own, so that the install rules of
  # the top CMakeLists.txt (bin/, share/man/) stay as they are.
  find_program(D88CUT_GROFF groff NO_CMAKE_FIND_ROOT_PATH)
  if(NOT D88CUT_GROFF)
    message(WARNING "groff not found (Debian: groff-base): the Windows package has no man pages")
  endif()
  # d88cut_windows_text(MODE IN NAME): NAME in the package, IN as a text file
  # with CRLF ends (MODE copy), or the man page IN rendered as text (MODE man).
  set(_texts)
  function(d88cut_windows_text mode in name)
    add_custom_command(OUTPUT ${_package_dir}/${name}
      COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DGROFF=${D88CUT_GROFF} -DIN=${in}
              -DOUT=${_package_dir}/${name} -P ${PROJECT_SOURCE_DIR}/cmake/WindowsText.cmake
      DEPENDS ${in} ${PROJECT_SOURCE_DIR}/cmake/WindowsText.cmake
      COMMENT "${name} for the Windows package"
      VERBATIM)
    set(_texts ${_texts} ${_package_dir}/${name} PARENT_SCOPE)
  endfunction()
  d88cut_windows_text(copy ${_user_readme} README.txt)
  d88cut_windows_text(copy ${_user_readme_ja} README.ja.txt)
  d88cut_windows_text(copy ${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
  if(D88CUT_GROFF)
    foreach(_page d88cut d88ls)
      # The page with the version filled in (cmake/ManPages.cmake).
      d88cut_windows_text(man ${PROJECT_BINARY_DIR}/man/${_page}.1 ${_page}.txt)
    endforeach()
  endif()
  add_custom_target(package_texts ALL DEPENDS ${_texts})

  install(TARGETS d88cut d88ls RUNTIME DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)
  install(FILES ${_texts} DESTINATION . COMPONENT windows EXCLUDE_FROM_ALL)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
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

  # The project has no mail domain of its own; a distribution that packages
  # it names its own maintainer here.
  set(D88CUT_PACKAGE_MAINTAINER "The d88cut authors <d88cut@invalid>"
      CACHE STRING "The Maintainer of the .deb and the signer of its changelog")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_PACKAGE_NAME ${CPACK_PACKAGE_NAME})
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${D88CUT_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # dpkg-shlibdeps only knows the host's libraries; a static cross build needs none.
  if(NOT CMAKE_CROSSCOMPILING)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()

  # The .deb's documentation: the copyright file, the changelog gzipped, and
  # the user READMEs.
  add_custom_command(OUTPUT ${_package_dir}/copyright
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/LICENSE -DOUT=${_package_dir}/copyright
            -DPACKAGE=${CPACK_PACKAGE_NAME} -P ${CMAKE_CURRENT_LIST_DIR}/DebianCopyright.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_LIST_DIR}/DebianCopyright.cmake
    COMMENT "copyright for the .deb"
    VERBATIM)
  add_custom_command(OUTPUT ${_package_dir}/changelog
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/CHANGELOG.md
            -DOUT=${_package_dir}/changelog -DPACKAGE=${CPACK_PACKAGE_NAME}
            "-DMAINTAINER=${D88CUT_PACKAGE_MAINTAINER}"
            -P ${CMAKE_CURRENT_LIST_DIR}/DebianChangelog.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_CURRENT_LIST_DIR}/DebianChangelog.cmake
    COMMENT "changelog for the .deb, from CHANGELOG.md"
    VERBATIM)
  set(_changelog ${_package_dir}/changelog)
  if(D88CUT_GZIP)
    d88cut_gzip(${_changelog} ${_changelog}.gz)
    set(_changelog ${_changelog}.gz)
  endif()
  add_custom_target(package_docs ALL DEPENDS ${_package_dir}/copyright ${_changelog})
  install(FILES ${_package_dir}/copyright ${_changelog}
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)
  install(FILES ${_user_readme} RENAME README.md
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)
  install(FILES ${_user_readme_ja} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb
          EXCLUDE_FROM_ALL)

  # The archive's licence and user READMEs, at its top.
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
  install(FILES ${_user_readme} RENAME README.md DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
  install(FILES ${_user_readme_ja} DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
endif()

include(CPack)

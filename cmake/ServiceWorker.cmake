# Writes OUT, the page's service worker, from IN: its cache's version is
# VERSION and a digest of the page's files (FILES, names in PAGE_DIR,
# separated by "|"), so that every build whose files differ is a new cache,
# and the same files always give the same worker; the files' names are
# written in as the list it caches.
string(REPLACE "|" ";" files "${FILES}")
set(sums "")
foreach(name IN LISTS files)
  if(NOT EXISTS "${PAGE_DIR}/${name}")
    message(FATAL_ERROR "the service worker's file ${PAGE_DIR}/${name} is missing")
  endif()
  file(SHA256 "${PAGE_DIR}/${name}" sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
string(SHA256 digest "${sums}")
string(SUBSTRING "${digest}" 0 16 digest)
set(D88CUT_CACHE_VERSION "${VERSION}-${digest}")
string(REPLACE ";" " " D88CUT_PAGE_FILES "${files}")
configure_file("${IN}" "${OUT}" @ONLY)

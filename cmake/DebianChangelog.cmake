# Writes OUT, the changelog of the .deb in Debian's format, from IN
# (CHANGELOG.md): one entry for each "## VERSION - YYYY-MM-DD" heading, in the
# same order (newest first), its "- " items (and their indented continuation
# lines) as the entry's "  * " items, signed by MAINTAINER on that date.
# PACKAGE is the package's name. Anything else inside an entry, or a line
# that would pass the 80 columns Debian's tools expect, stops the build, so
# that the two changelogs cannot tell different stories.

file(READ ${IN} text)
# One list element per line: the list separator and brackets (which would
# hide separators) are kept out of the way meanwhile.
string(ASCII 1 semicolon)
string(ASCII 2 open)
string(ASCII 3 close)
string(REPLACE ";" "${semicolon}" text "${text}")
string(REPLACE "[" "${open}" text "${text}")
string(REPLACE "]" "${close}" text "${text}")
string(REPLACE "\r" "" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(days Sun Mon Tue Wed Thu Fri Sat)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
# Sakamoto's offsets for the day of the week, by month.
set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)

# The trailer line of an entry dated Y-M-D ("2026-12-22").
function(signature year month day out_var)
  # Leading zeros off ("08" is not a number to math()).
  math(EXPR m "1${month} - 100")
  math(EXPR d "1${day} - 100")
  if(m LESS 1 OR m GREATER 12 OR d LESS 1 OR d GREATER 31)
    message(FATAL_ERROR "${IN}: ${year}-${month}-${day} is not a date")
  endif()
  math(EXPR y "${year}")
  if(m LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR index "${m} - 1")
  list(GET month_offsets ${index} offset)
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
  list(GET days ${weekday} day_name)
  list(GET months ${index} month_name)
  set(${out_var} " -- ${MAINTAINER}  ${day_name}, ${day} ${month_name} ${year} 00:00:00 +0000"
      PARENT_SCOPE)
endfunction()

set(out "")
set(pending_signature "")
set(in_entry FALSE)
set(line_number 0)
foreach(line IN LISTS lines)
  math(EXPR line_number "${line_number} + 1")
  if(line MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    set(version ${CMAKE_MATCH_1})
    signature(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} next_signature)
    if(in_entry)
      string(APPEND out "\n${pending_signature}\n\n")
    endif()
    string(APPEND out "${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(pending_signature "${next_signature}")
    set(in_entry TRUE)
    set(items 0)
  elseif(NOT in_entry OR line STREQUAL "")
    # The title and the notes before the first entry; blank lines.
  elseif(line MATCHES "^- (.+)$")
    string(APPEND out "  * ${CMAKE_MATCH_1}\n")
    math(EXPR items "${items} + 1")
  elseif(line MATCHES "^  ([^ ].*)$" AND items GREATER 0)
    string(APPEND out "    ${CMAKE_MATCH_1}\n")
  else()
    message(FATAL_ERROR "${IN}:${line_number}: inside an entry only \"- \" items and their "
                        "lines indented by two spaces are taken: \"${line}\"")
  endif()
endforeach()
if(NOT in_entry)
  message(FATAL_ERROR "${IN}: no entry \"## VERSION - YYYY-MM-DD\"")
endif()
string(APPEND out "\n${pending_signature}\n")

string(REPLACE "${semicolon}" ";" out "${out}")
string(REPLACE "${open}" "[" out "${out}")
string(REPLACE "${close}" "]" out "${out}")
string(REGEX MATCHALL "[^\n]*\n" out_lines "${out}")
foreach(out_line IN LISTS out_lines)
  string(LENGTH "${out_line}" length)
  # The line feed is counted too.
  if(length GREATER 81)
    message(FATAL_ERROR "${IN}: a line of the Debian changelog is longer than 80 columns: "
                        "${out_line}")
  endif()
endforeach()
file(WRITE ${OUT} "${out}")

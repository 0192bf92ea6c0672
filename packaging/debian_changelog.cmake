# Writes the Debian changelog of a native package from a CHANGELOG.md in the
# Keep a Changelog form: every "## [VERSION] - YYYY-MM-DD" section becomes one
# entry, its "### Kind" headings "* Kind:" lines and its list items "- ..."
# lines under them, wrapped to fit lintian's width. "## [Unreleased]" and link
# references are left out. The signature line needs a date, so a release
# heading without one is an error.
#
#   cmake -DCHANGELOG=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=name
#         -DMAINTAINER="Name <address>" -P debian_changelog.cmake
#
# The text is walked with string() calls on single strings only: CMake lists
# would split it at every ';' and join lines across '[' ... ']'.
cmake_minimum_required(VERSION 3.25)

foreach(argument CHANGELOG OUTPUT PACKAGE MAINTAINER)
    if(NOT DEFINED ${argument})
        message(FATAL_ERROR "debian_changelog.cmake: -D${argument}=... is missing")
    endif()
endforeach()

# Lintian flags a changelog line of 82 characters or more.
set(WRAP_WIDTH 78)

# The day of the week, 0 for Sunday (Sakamoto's method).
function(week_day year month day out)
    set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
    math(EXPR index "${month} - 1")
    list(GET offsets ${index} offset)
    if(month LESS 3)
        math(EXPR year "${year} - 1")
    endif()
    math(EXPR weekday "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${offset} + ${day}) % 7")
    set(${out} ${weekday} PARENT_SCOPE)
endfunction()

# The RFC 5322 date dpkg wants, at midnight UTC.
function(signature_date year month day out)
    set(day_names Sun Mon Tue Wed Thu Fri Sat)
    set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    week_day(${year} ${month} ${day} weekday)
    list(GET day_names ${weekday} day_name)
    math(EXPR month_index "${month} - 1")
    list(GET month_names ${month_index} month_name)
    set(${out} "${day_name}, ${day} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()

# Appends `text` to `out_var` as lines of at most WRAP_WIDTH characters, the
# first after `first_prefix`, the others after `prefix`; a word longer than a
# line stands alone on one.
function(append_wrapped out_var text first_prefix prefix)
    set(result "${${out_var}}")
    set(lead "${first_prefix}")
    while(NOT text STREQUAL "")
        string(LENGTH "${lead}" lead_length)
        math(EXPR room "${WRAP_WIDTH} - ${lead_length}")
        string(LENGTH "${text}" text_length)
        if(text_length LESS_EQUAL room)
            set(piece "${text}")
            set(text "")
        else()
            string(SUBSTRING "${text}" 0 ${room} head)
            string(SUBSTRING "${text}" ${room} 1 next_char)
            if(next_char STREQUAL " ")
                set(piece "${head}")
            elseif(head MATCHES "^(.*[^ ]) +[^ ]*$")
                set(piece "${CMAKE_MATCH_1}")
            else()
                string(FIND "${text}" " " space)
                if(space EQUAL -1)
                    string(LENGTH "${text}" space)
                endif()
                string(SUBSTRING "${text}" 0 ${space} piece)
            endif()
            string(LENGTH "${piece}" piece_length)
            string(SUBSTRING "${text}" ${piece_length} -1 text)
            string(REGEX REPLACE "^ +" "" text "${text}")
        endif()
        string(APPEND result "${lead}${piece}\n")
        set(lead "${prefix}")
    endwhile()
    set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

file(READ "${CHANGELOG}" text)
string(REPLACE "\r" "" text "${text}")
string(APPEND text "\n")

set(output "")
set(in_release FALSE)
set(entry "")
set(item "")
set(in_group FALSE)

# Writes the item being gathered, if any, into the entry.
macro(flush_item)
    if(NOT item STREQUAL "")
        if(in_group)
            append_wrapped(entry "${item}" "    - " "      ")
        else()
            append_wrapped(entry "${item}" "  * " "    ")
        endif()
        set(item "")
    endif()
endmacro()

# Closes the entry being gathered, if any, with its signature line.
macro(flush_entry)
    flush_item()
    if(in_release)
        if(NOT output STREQUAL "")
            string(APPEND output "\n")
        endif()
        string(APPEND output "${PACKAGE} (${version}) unstable; urgency=medium\n\n")
        string(APPEND output "${entry}\n -- ${MAINTAINER}  ${date}\n")
    endif()
    set(entry "")
    set(in_group FALSE)
    set(in_release FALSE)
endmacro()

while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" newline)
    string(SUBSTRING "${text}" 0 ${newline} line)
    math(EXPR rest "${newline} + 1")
    string(SUBSTRING "${text}" ${rest} -1 text)
    string(REGEX REPLACE " +$" "" line "${line}")

    if(line MATCHES "^## \\[?([0-9][^] ]*)\\]? +- +([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
        flush_entry()
        set(version "${CMAKE_MATCH_1}")
        set(year "${CMAKE_MATCH_2}")
        # math() reads 08 and 09 as decimal; leading zeros are dropped for the date.
        math(EXPR month "${CMAKE_MATCH_3}")
        math(EXPR day "${CMAKE_MATCH_4}")
        signature_date(${year} ${month} ${day} date)
        set(in_release TRUE)
    elseif(line MATCHES "^## \\[?[0-9]")
        message(FATAL_ERROR "${CHANGELOG}: \"${line}\" has no date (## [VERSION] - YYYY-MM-DD)")
    elseif(line MATCHES "^#")
        # A heading outside a release, or the unreleased section: left out.
        if(line MATCHES "^## ")
            flush_entry()
        elseif(in_release AND line MATCHES "^### +(.+)$")
            flush_item()
            string(APPEND entry "  * ${CMAKE_MATCH_1}:\n")
            set(in_group TRUE)
        endif()
    elseif(NOT in_release OR line MATCHES "^\\[[^]]*\\]: ")
        # Text before the first release, and link references.
    elseif(line MATCHES "^[-*+] +(.*)$")
        flush_item()
        set(item "${CMAKE_MATCH_1}")
    elseif(line STREQUAL "")
        flush_item()
    else()
        string(REGEX REPLACE "^ +" "" line "${line}")
        if(item STREQUAL "")
            set(item "${line}")
        else()
            string(APPEND item " ${line}")
        endif()
    endif()
endwhile()
flush_entry()

if(output STREQUAL "")
    message(FATAL_ERROR "${CHANGELOG}: no release section (## [VERSION] - YYYY-MM-DD)")
endif()
file(WRITE "${OUTPUT}" "${output}")

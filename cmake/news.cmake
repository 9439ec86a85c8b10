# SPDX-License-Identifier: GPL-3.0-or-later
# The release notes of NEWS (what changed, for users) as AppStream <release>
# elements, newest first, for the software centres' entry:
#   VASTREL_RELEASES_XML
# NEWS holds, for each release, a line "VERSION, YYYY-MM-DD" and under it its
# points, each starting with "  - " (continued on lines indented further).
# Its newest release must be debian/changelog's, with the same date.
file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS vastrel_news_lines)
set(VASTREL_RELEASES_XML "")
set(vastrel_news_open "")
set(vastrel_news_first "")
macro(vastrel_news_close)
  if(vastrel_news_open)
    string(APPEND VASTREL_RELEASES_XML "${vastrel_news_item}</li>\n        </ul>\n      </description>\n    </release>\n")
  endif()
endmacro()
foreach(line IN LISTS vastrel_news_lines)
  string(REPLACE "&" "&amp;" line "${line}")
  string(REPLACE "<" "&lt;" line "${line}")
  string(REPLACE ">" "&gt;" line "${line}")
  if(line MATCHES "^([0-9][^ ,]*), ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
    vastrel_news_close()
    if(vastrel_news_first STREQUAL "")
      set(vastrel_news_first "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}")
      # The newest, as this build names it (a trial's VERSION~trial).
      set(vastrel_news_version "${PROJECT_VERSION}")
    else()
      set(vastrel_news_version "${CMAKE_MATCH_1}")
    endif()
    string(APPEND VASTREL_RELEASES_XML "    <release version=\"${vastrel_news_version}\" date=\"${CMAKE_MATCH_2}\">\n"
                                       "      <description>\n        <ul>\n")
    set(vastrel_news_open ON)
    set(vastrel_news_item "")
  elseif(vastrel_news_open AND line MATCHES "^  - (.*)$")
    if(NOT vastrel_news_item STREQUAL "")
      string(APPEND VASTREL_RELEASES_XML "${vastrel_news_item}</li>\n")
    endif()
    set(vastrel_news_item "          <li>${CMAKE_MATCH_1}")
  elseif(vastrel_news_open AND line MATCHES "^    +(.*)$")
    string(APPEND vastrel_news_item " ${CMAKE_MATCH_1}")
  endif()
endforeach()
vastrel_news_close()
string(REGEX REPLACE "~trial$" "" vastrel_news_release "${PROJECT_VERSION}")
if(NOT vastrel_news_first STREQUAL "${vastrel_news_release} ${VASTREL_RELEASE_DATE}")
  message(FATAL_ERROR "NEWS's newest release is '${vastrel_news_first}', debian/changelog's "
                      "'${vastrel_news_release} ${VASTREL_RELEASE_DATE}'")
endif()

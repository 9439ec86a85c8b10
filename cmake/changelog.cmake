# SPDX-License-Identifier: GPL-3.0-or-later
# The release this tree is, from its newest entry in debian/changelog (the
# project's one changelog):
#   VASTREL_RELEASE_DATE       its date, YYYY-MM-DD (the manual page and the software centre's entry)
#   VASTREL_SOURCE_DATE_EPOCH  the same moment in seconds, the time stamp that
#                              reproducible builds give their files; a
#                              SOURCE_DATE_EPOCH in the environment wins, as
#                              dpkg-buildpackage sets it from the same line
# The entry must be for the project's version. A trial release
# (scripts/release --trial) marks it VERSION~trial in the copy it builds, and
# the whole build then takes that version (PROJECT_VERSION), so that every
# file it makes says that it is not the release.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog vastrel_changelog_lines)
list(GET vastrel_changelog_lines 0 vastrel_changelog_head)
if(NOT vastrel_changelog_head MATCHES "^vastrel \\(([^)]+)\\)")
  message(FATAL_ERROR "debian/changelog does not start with an entry for vastrel: ${vastrel_changelog_head}")
endif()
if(CMAKE_MATCH_1 STREQUAL "${PROJECT_VERSION}~trial")
  set(PROJECT_VERSION "${CMAKE_MATCH_1}")
elseif(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "debian/changelog's newest entry is for ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}")
endif()
foreach(line IN LISTS vastrel_changelog_lines)
  if(line MATCHES "^ -- [^<]+<[^>]+>  (.+)$")
    set(vastrel_changelog_date "${CMAKE_MATCH_1}")
    break()
  endif()
endforeach()
if(NOT DEFINED vastrel_changelog_date)
  message(FATAL_ERROR "debian/changelog's newest entry has no trailer line with a date")
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(VASTREL_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND date -u -d "${vastrel_changelog_date}" +%s OUTPUT_VARIABLE VASTREL_SOURCE_DATE_EPOCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
execute_process(COMMAND date -u -d "${vastrel_changelog_date}" +%F OUTPUT_VARIABLE VASTREL_RELEASE_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

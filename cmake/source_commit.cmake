# SPDX-License-Identifier: GPL-3.0-or-later
# The commit the sources were made from, for --version and the Windows
# programs' version resource:
#   VASTREL_COMMIT               its 40 hexadecimal digits (with "-dirty" for a
#                                trial release of a tree with changes), or empty
#                                when it is not known
#   VASTREL_COMMIT_FROM_CHECKOUT ON when it is the HEAD of the git checkout being
#                                built, which may hold changes not committed
# A release's sources (and `git archive`'s) name their commit in
# cmake/source_commit.txt; a git checkout is asked, and the build configures
# again when its HEAD moves.
set(VASTREL_COMMIT "")
set(VASTREL_COMMIT_FROM_CHECKOUT OFF)
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/source_commit.txt vastrel_commit_lines REGEX "^[^#]")
list(POP_BACK vastrel_commit_lines vastrel_commit_line)
if(vastrel_commit_line MATCHES "^([0-9a-f]+)(-dirty)?$")
  string(LENGTH "${CMAKE_MATCH_1}" vastrel_commit_length)
  if(vastrel_commit_length EQUAL 40)
    set(VASTREL_COMMIT "${vastrel_commit_line}")
  endif()
endif()
if(VASTREL_COMMIT STREQUAL "" AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse HEAD --git-path logs/HEAD
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE vastrel_git RESULT_VARIABLE vastrel_git_failed
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT vastrel_git_failed)
      string(REPLACE "\n" ";" vastrel_git "${vastrel_git}")
      list(GET vastrel_git 0 VASTREL_COMMIT)
      list(GET vastrel_git 1 vastrel_head_log)
      set(VASTREL_COMMIT_FROM_CHECKOUT ON)
      # HEAD's log changes with every commit, checkout and reset.
      get_filename_component(vastrel_head_log "${vastrel_head_log}" ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
      if(EXISTS "${vastrel_head_log}")
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${vastrel_head_log}")
      endif()
    endif()
  endif()
endif()

# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cmake --install (dh_auto_install's too): writes the menu entry and the polkit
# action with the absolute path of the installed vastrel (a relative prefix
# resolved against the working folder, as the install itself resolves it),
# then installs them.
# Set by the install rule: VASTREL_DRIVE0_PROGRAM, VASTREL_POLKIT_ACTION,
# vastrel_launchers_source, vastrel_launchers_scratch, vastrel_applications_dir,
# vastrel_polkit_dir, vastrel_metainfo, vastrel_metainfo_dir. The software
# centres' entry (metainfo) names the menu entry, so it goes where that goes.
#
# The polkit action lets pkexec run that file as root for a desktop user, and
# the menu entry's only use is that pkexec line. Whoever can replace the file,
# or rename any folder above it, could have their own program run as root
# behind the tool's password prompt. So both are installed only when the
# installed vastrel and every folder above it are owned by root and writable
# by neither group nor others; otherwise a warning says why and neither is
# installed (the programs still are).
#
# In a staging tree (DESTDIR, as the Debian package build uses it) the owners are set later by
# whoever installs the tree, so there the staged vastrel and the staged
# folders down to it are checked for their modes, and the folders of the
# final place that already exist on this machine for their owners and modes.

# The reason `path` (followed through links) is unsafe for a program that
# pkexec runs as root, or empty. With check_owner false only the mode counts.
function(vastrel_unsafe_reason out path check_owner)
  execute_process(COMMAND stat -L -c "%u %a" -- "${path}" OUTPUT_VARIABLE status RESULT_VARIABLE failed
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(failed)
    set(${out} "${path} cannot be examined" PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCH "^([0-9]+) [0-7]*([0-7])([0-7])$" matched "${status}")
  if(NOT matched)
    set(${out} "${path} has an owner and mode that stat reports as '${status}'" PARENT_SCOPE)
    return()
  endif()
  set(owner ${CMAKE_MATCH_1})
  math(EXPR group_writable "${CMAKE_MATCH_2} & 2")
  math(EXPR others_writable "${CMAKE_MATCH_3} & 2")
  if(check_owner AND NOT owner EQUAL 0)
    set(${out} "${path} is owned by user ${owner}, not by root" PARENT_SCOPE)
  elseif(group_writable)
    set(${out} "${path} is writable by its group" PARENT_SCOPE)
  elseif(others_writable)
    set(${out} "${path} is writable by others" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Every folder above `path` as written, then, where links lead elsewhere,
# every folder above where they lead; `path` itself first.
function(vastrel_chain out path)
  set(chain "${path}")
  set(here "${path}")
  while(NOT here STREQUAL "/")
    get_filename_component(here "${here}" DIRECTORY)
    if(here STREQUAL "")
      break()
    endif()
    list(APPEND chain "${here}")
  endwhile()
  if(EXISTS "${path}")
    file(REAL_PATH "${path}" resolved)
    if(NOT resolved STREQUAL path)
      vastrel_chain(resolved_chain "${resolved}")
      list(APPEND chain ${resolved_chain})
    endif()
  endif()
  list(REMOVE_DUPLICATES chain)
  set(${out} "${chain}" PARENT_SCOPE)
endfunction()

# A relative prefix (cmake --install --prefix relp) installs under the working
# folder, and pkexec would look for the same relative path from wherever the
# menu entry is started: the launchers name, and the checks look at, the
# absolute path the program went to.
if(NOT IS_ABSOLUTE "${VASTREL_DRIVE0_PROGRAM}")
  get_filename_component(VASTREL_DRIVE0_PROGRAM "${VASTREL_DRIVE0_PROGRAM}" ABSOLUTE)
endif()

set(launchers_unsafe "")
set(destdir "$ENV{DESTDIR}")
if(destdir STREQUAL "")
  vastrel_chain(chain "${VASTREL_DRIVE0_PROGRAM}")
  foreach(place IN LISTS chain)
    vastrel_unsafe_reason(launchers_unsafe "${place}" TRUE)
    if(launchers_unsafe)
      break()
    endif()
  endforeach()
else()
  # The staged file and the staged folders down to it: their modes go into
  # the tree as they are.
  set(staged "${destdir}${VASTREL_DRIVE0_PROGRAM}")
  set(here "${staged}")
  while(NOT launchers_unsafe)
    vastrel_unsafe_reason(launchers_unsafe "${here}" FALSE)
    get_filename_component(here "${here}" DIRECTORY)
    string(LENGTH "${here}" here_length)
    string(LENGTH "${destdir}" destdir_length)
    if(here_length LESS_EQUAL destdir_length)
      break()
    endif()
  endwhile()
  # The folders of the final place that this machine already has.
  if(NOT launchers_unsafe)
    vastrel_chain(chain "${VASTREL_DRIVE0_PROGRAM}")
    foreach(place IN LISTS chain)
      if(EXISTS "${place}")
        vastrel_unsafe_reason(launchers_unsafe "${place}" TRUE)
        if(launchers_unsafe)
          break()
        endif()
      endif()
    endforeach()
  endif()
endif()

if(launchers_unsafe)
  message(WARNING "Not installing the menu entry and the polkit action for ${VASTREL_DRIVE0_PROGRAM}: "
                  "${launchers_unsafe}. pkexec would run as root whatever is found there, and anyone who can "
                  "change it or a folder above it could put another program in its place. Install with "
                  "--prefix /usr (as root) for the menu entry; the programs themselves are installed.")
  return()
endif()

# One scratch directory per destination, so that installs to two places from
# the same build tree do not write each other's files.
string(MD5 destination_key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(scratch "${vastrel_launchers_scratch}/${destination_key}")
configure_file("${vastrel_launchers_source}/vastrel.desktop.in" "${scratch}/vastrel.desktop" @ONLY)
configure_file("${vastrel_launchers_source}/org.vastrel.mbrtool.policy.in"
               "${scratch}/org.vastrel.mbrtool.policy" @ONLY)
file(INSTALL DESTINATION "${vastrel_applications_dir}" TYPE FILE FILES "${scratch}/vastrel.desktop")
file(INSTALL DESTINATION "${vastrel_polkit_dir}" TYPE FILE FILES "${scratch}/org.vastrel.mbrtool.policy")
file(INSTALL DESTINATION "${vastrel_metainfo_dir}" TYPE FILE FILES "${vastrel_metainfo}")
file(REMOVE_RECURSE "${scratch}")

# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that look for libraries of a window: sets
# kWindowLibraries, an extended regular expression that matches from "lib" on
# a name that window_libraries.txt lists (beside this file), to be used
# without regard to case (grep -i, or on a name in lower case):
#   grep -iE "^$kWindowLibraries" <<<"$sonames"      a soname or a package's name
#   grep -iE "(^|/)$kWindowLibraries" <<<"$paths"    a file name, alone or in a path
kWindowLibraries="lib($(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' \
  "$(dirname "${BASH_SOURCE[0]}")/window_libraries.txt" | paste -sd '|'))"
readonly kWindowLibraries

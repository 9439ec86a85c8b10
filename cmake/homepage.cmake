# SPDX-License-Identifier: GPL-3.0-or-later
# The project's web address, named once: the Homepage field of debian/control.
#   VASTREL_HOMEPAGE      that address
#   VASTREL_BUG_TRACKER   where problems are reported (VASTREL_HOMEPAGE/issues)
# debian/upstream/metadata and the Vcs-* fields of debian/control must repeat
# it (Debian reads them as they are); a test checks that they do.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/control vastrel_homepage REGEX "^Homepage: ")
if(NOT vastrel_homepage MATCHES "^Homepage: (https://[^ ]+)$")
  message(FATAL_ERROR "debian/control has no Homepage: https://... line")
endif()
set(VASTREL_HOMEPAGE "${CMAKE_MATCH_1}")
set(VASTREL_BUG_TRACKER "${VASTREL_HOMEPAGE}/issues")

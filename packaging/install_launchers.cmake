# Run by cmake --install and by CPack: writes the menu entry and the polkit
# action with the absolute path of the installed vastrel, then installs them.
# Set by the install rule: VASTREL_DRIVE0_PROGRAM, VASTREL_POLKIT_ACTION,
# vastrel_launchers_source, vastrel_launchers_scratch, vastrel_applications_dir,
# vastrel_polkit_dir.

# One scratch directory per destination, so that installs to two places from
# the same build tree do not write each other's files.
string(MD5 destination_key "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(scratch "${vastrel_launchers_scratch}/${destination_key}")
configure_file("${vastrel_launchers_source}/vastrel.desktop.in" "${scratch}/vastrel.desktop" @ONLY)
configure_file("${vastrel_launchers_source}/org.vastrel.mbrtool.policy.in"
               "${scratch}/org.vastrel.mbrtool.policy" @ONLY)
file(INSTALL DESTINATION "${vastrel_applications_dir}" TYPE FILE FILES "${scratch}/vastrel.desktop")
file(INSTALL DESTINATION "${vastrel_polkit_dir}" TYPE FILE FILES "${scratch}/org.vastrel.mbrtool.policy")
file(REMOVE_RECURSE "${scratch}")

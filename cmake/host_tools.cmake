# SPDX-License-Identifier: GPL-3.0-or-later
# In a cross build the font tool must run on the build machine, so tools/ is
# built natively by a nested CMake build (cmake/host_tools) in
# <build>/host-tools, and the glyph table is made with that executable.
include(ExternalProject)

set(VASTREL_VGA_FONT /usr/share/fonts/pc/Px_IBM_VGA8.ttf CACHE FILEPATH
    "The IBM VGA 8x16 font (Debian package fonts-pc)")
set(VASTREL_HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
set(VASTREL_HOST_FONTGEN ${VASTREL_HOST_TOOLS_DIR}/tools/vastrel-fontgen)
set(VASTREL_HOST_ICONGEN ${VASTREL_HOST_TOOLS_DIR}/tools/vastrel-icongen)

# No toolchain file is passed on: the nested build uses the native compiler.
# The flags in the environment (CXXFLAGS, LDFLAGS) are for the programs' own
# architecture, as a Debian cross build sets them; the native tools take the
# build machine's (CXXFLAGS_FOR_BUILD, LDFLAGS_FOR_BUILD) or none.
ExternalProject_Add(vastrel_host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/host_tools
  BINARY_DIR ${VASTREL_HOST_TOOLS_DIR}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
             "-DCMAKE_CXX_FLAGS=$ENV{CXXFLAGS_FOR_BUILD}"
             "-DCMAKE_EXE_LINKER_FLAGS=$ENV{LDFLAGS_FOR_BUILD}"
             -DVASTREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}
             -DVASTREL_WERROR=${VASTREL_WERROR}
             -DVASTREL_VGA_FONT=${VASTREL_VGA_FONT}
  INSTALL_COMMAND ""
  # Rebuilt (when its sources changed) on every build of the outer tree.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${VASTREL_HOST_FONTGEN} ${VASTREL_HOST_ICONGEN})

# The name the glyph table's build step uses, standing for that executable.
add_executable(vastrel-fontgen IMPORTED GLOBAL)
set_target_properties(vastrel-fontgen PROPERTIES IMPORTED_LOCATION ${VASTREL_HOST_FONTGEN})
add_executable(vastrel-icongen IMPORTED GLOBAL)
set_target_properties(vastrel-icongen PROPERTIES IMPORTED_LOCATION ${VASTREL_HOST_ICONGEN})

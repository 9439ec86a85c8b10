// SPDX-License-Identifier: GPL-3.0-or-later
// vastrel-image FILE: the MBR tool with a disk image or a block device standing
// in for drive 0.
#include "platform/linux/linux_hooks.h"
#include "program/tool.h"

int main(int argc, char** argv) { return vastrel::runTool(vastrel::Tool::kImage, argc, argv, vastrel::linuxHooks()); }

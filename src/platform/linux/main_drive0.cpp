// SPDX-License-Identifier: GPL-3.0-or-later
// vastrel: the MBR tool on physical drive 0 of this machine.
#include "platform/linux/linux_hooks.h"
#include "program/tool.h"

int main(int argc, char** argv) { return vastrel::runTool(vastrel::Tool::kDrive0, argc, argv, vastrel::linuxHooks()); }

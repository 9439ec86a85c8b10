// SPDX-License-Identifier: GPL-3.0-or-later
// vastrel.exe: the MBR tool on physical drive 0 of this Windows machine.
#include "platform/win32/win32_hooks.h"
#include "program/tool.h"

int main(int argc, char** argv) { return vastrel::runTool(vastrel::Tool::kDrive0, argc, argv, vastrel::win32Hooks()); }

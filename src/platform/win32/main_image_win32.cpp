// SPDX-License-Identifier: GPL-3.0-or-later
// vastrel-image.exe FILE: the MBR tool with a disk image file (or a device
// such as \\.\PhysicalDrive1) standing in for drive 0.
#include "platform/win32/win32_hooks.h"
#include "program/tool.h"

int main(int argc, char** argv) { return vastrel::runTool(vastrel::Tool::kImage, argc, argv, vastrel::win32Hooks()); }

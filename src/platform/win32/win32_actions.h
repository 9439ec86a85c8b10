// SPDX-License-Identifier: GPL-3.0-or-later
// What the actions of the command line need on Windows: the disk opened for
// writing (PlatformHooks::openForActions), the file of --restore-file, and
// the question asked on the console.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/sector.h"
#include "program/platform_hooks.h"

namespace vastrel {

// Win32Drives on `path`, with the local clock.
std::unique_ptr<ActionDisk> openWin32ActionDisk(const std::string& path, Accepts accepts);

// The file's 512 bytes: opened by its own entry, a link or junction refused,
// only a file (not a folder or device) of exactly 512 bytes.
std::optional<Sector> readWin32SectorFile(const std::string& path, std::string& error);

// Standard input is a console.
bool win32InputIsConsole();
// The prompt on standard error, then one key from the console, read without
// echo and without waiting for Enter; -1 when none can be read.
int askWin32Key(std::string_view prompt);

}  // namespace vastrel

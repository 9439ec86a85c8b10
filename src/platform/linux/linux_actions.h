// SPDX-License-Identifier: GPL-3.0-or-later
// What the actions of the command line need on Linux: the disk opened for
// writing (PlatformHooks::openForActions), the file of --restore-file, and
// the question asked on the terminal.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/sector.h"
#include "program/platform_hooks.h"

namespace vastrel {

// LinuxDrives on `path` resolved once (every later open follows no link),
// the partition table reread after a write of sector 0 to a block device,
// and the local clock.
std::unique_ptr<ActionDisk> openLinuxActionDisk(const std::string& path, Accepts accepts);

// The file's 512 bytes. As root its folder is opened with no symbolic link
// in any part of its path, as the folder --export writes to is, and the
// file in it with O_NOFOLLOW; for anyone, only a regular file of exactly
// 512 bytes (opened without waiting, so that a FIFO cannot hold it).
std::optional<Sector> readLinuxSectorFile(const std::string& path, std::string& error);

// Standard input is a terminal.
bool linuxInputIsTerminal();
// The prompt on standard error, then one key from the terminal on standard
// input, read without echo and without waiting for Enter (Ctrl+C is a key
// too); what else the key sent is dropped. -1 when nothing can be read.
int askLinuxKey(std::string_view prompt);

}  // namespace vastrel

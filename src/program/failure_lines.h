// SPDX-License-Identifier: GPL-3.0-or-later
// The command line's words for a failure (core/failure.h): the reason, and
// the line that names the file and the reason. The system's error comes in
// the system's words; where it gave none, the reason names what failed.
// Every text goes through tr().
#pragma once

#include <string>

#include "core/failure.h"
#include "disk/raw_drives.h"

namespace vastrel {

// Why, in a few words: the system's for its error number, else this
// program's for what failed (`accepts` says what the path may name).
std::string reasonOf(const Failure& failure, Accepts accepts, const SystemWords& words);

// How the disk was to be opened, for the line of an open that failed.
enum class OpenedFor { kLooking, kReadingAndWriting };

// The line (without the program's name and the line break) for a failure of
// the disk at `disk`: its open, its lock, or the transfer of its sector; and
// of --export into the folder `disk` names: the folder, a link on its way,
// a file in it (the failure's path) that exists or cannot be created or written.
std::string failureLine(const Failure& failure, const std::string& disk, Accepts accepts, OpenedFor openedFor,
                        const SystemWords& words);

}  // namespace vastrel

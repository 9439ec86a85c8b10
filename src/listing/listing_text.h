// SPDX-License-Identifier: GPL-3.0-or-later
// The listing of a disk as plain text for people (UTF-8).
#pragma once

#include <string>

#include "listing/action_report.h"
#include "listing/disk_report.h"

namespace vastrel {

// In the user's language, as the command line's messages are (English
// source, the Dutch catalogue).
std::string listingText(const DiskReport& report);

// The area's state as the listing says it ("usable, backups stored: 2",
// "foreign: …"), for an area below a table whose entry 1 starts at
// firstStart.
std::string areaStateText(const AreaFinding& area, std::int32_t firstStart);

// Why a table that counts the other sector size is taken to (the listing's
// first line on it): "this table counts 512-byte sectors; the drive has
// 4096-byte sectors (…)", or the other way round.
std::string otherUnitLine(const TableUnitCheck& check);

// What the actions did, a line a step that was done, found nothing to change
// or would be done (in a dry run), each change below it in the listing's
// words; the step that was refused or failed and those after it are left to
// the error line.
std::string actionText(const ActionReport& report);

}  // namespace vastrel

// SPDX-License-Identifier: GPL-3.0-or-later
// The listing of a disk as plain text for people (UTF-8).
#pragma once

#include <string>

#include "listing/disk_report.h"

namespace vastrel {

// In the user's language, as the command line's messages are (English
// source, the Dutch catalogue).
std::string listingText(const DiskReport& report);

}  // namespace vastrel

// SPDX-License-Identifier: GPL-3.0-or-later
// The listing of a disk as one JSON object for scripts; the keys are described
// in the manual page and checked against listing.schema.json by the tests.
#pragma once

#include <string>
#include <string_view>

#include "listing/action_report.h"
#include "listing/disk_report.h"

namespace vastrel {

inline constexpr int kListingFormat = 1;

// The fixed words of the area's "state" and "reason" and of a difference's "field".
std::string_view areaStateWord(AreaState state);
std::string_view foreignReasonWord(ForeignReason reason);
std::string_view entryFieldWord(EntryField field);

// Pretty-printed with two blanks per level, ending in a line break; every
// string valid UTF-8.
std::string listingJson(const DiskReport& report);

// What the actions did, as one object: the same "format", "disk" and entries
// as the listing, "changed", each step with its outcome, and sector 0's
// entries before and after. Written as listingJson is.
std::string actionJson(const ActionReport& report);

}  // namespace vastrel

// SPDX-License-Identifier: GPL-3.0-or-later
// The listing of a disk as plain text for people (UTF-8).
#pragma once

#include <string>

#include "listing/disk_report.h"

namespace vastrel {

// Gives the text in the user's language for an English text, or the English
// text itself. Texts with {1}, {2}, ... have those places filled afterwards,
// so that a translation may order them as its language needs.
using Translate = const char* (*)(const char* english);

std::string listingText(const DiskReport& report, Translate translate = nullptr);

// `pattern` with {1}..{9} replaced by the values in order.
std::string fillIn(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace vastrel

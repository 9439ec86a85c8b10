// SPDX-License-Identifier: GPL-3.0-or-later
// The listing of a disk as plain text for people (UTF-8).
#pragma once

#include <string>

#include "listing/disk_report.h"

namespace vastrel {

// Gives the text in the user's language for an English text, or the English
// text itself. Each %s in a text is filled afterwards with the next value.
using Translate = const char* (*)(const char* english);

std::string listingText(const DiskReport& report, Translate translate = nullptr);

// `pattern` with each %s replaced by the next of the values; a %s beyond
// the values stays as it is.
std::string fillIn(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace vastrel

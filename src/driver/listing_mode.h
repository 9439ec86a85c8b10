// SPDX-License-Identifier: GPL-3.0-or-later
// The read-only modes of both programs: --list, --list --json and
// --export DIR. They open the disk for reading only, never write to it, never
// claim an empty backup area and open no window.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "listing/listing_text.h"

namespace vastrel {

enum class ListingMode { text, json, exportFiles };

struct ListingRequest {
  ListingMode mode = ListingMode::text;
  std::string path;             // the device or image file standing for drive 0
  std::string exportDirectory;  // exportFiles only
};

struct ListingOutput {
  std::function<void(std::string_view)> out;
  std::function<void(std::string_view)> error;
  Translate translate = nullptr;
};

// Takes --list, --json and --export DIR (or --export=DIR) out of `arguments`
// and says which mode they ask for, without a path; empty when none of them
// is there. `error` is set (and the result empty) for --json without --list,
// --export without its DIR, or --export together with --list.
std::optional<ListingRequest> takeListingOptions(std::vector<std::string>& arguments, std::string& error);

// Exit status 0 when everything was printed (or written); 1, with the reason
// on the error stream, when the disk cannot be opened or read, its sectors are
// not 512 bytes, or a file to export exists already or cannot be written.
int runListing(std::string_view programName, const ListingRequest& request, const ListingOutput& output);

}  // namespace vastrel

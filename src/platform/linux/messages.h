// SPDX-License-Identifier: GPL-3.0-or-later
// The messages of core/messages.h in the user's language, through the
// gettext catalogue of the text domain "vastrel".
#pragma once

#include <cstdint>
#include <string>

namespace vastrel {

// The C library's words for an error number (strerror), in the language
// startMessages took.
std::string systemWords(std::uint32_t systemError);

// Takes the language from the environment (LC_ALL, LC_MESSAGES, LANG,
// LANGUAGE), finds the catalogues installed with the program, and gives tr()
// their translations.
void startMessages();

}  // namespace vastrel

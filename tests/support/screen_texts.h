// SPDX-License-Identifier: GPL-3.0-or-later
// What the user must read on the screen, written out once for the tests
// rather than taken from the code under test.
#pragma once

#include <string_view>

namespace vastrel::texts {

inline constexpr std::string_view kTitle = " Vastrel - MBR-Tool voor aanpassen en backups v1.04";
inline constexpr std::string_view kFooter =
    " Activeer met muis, of kies met pijltoetsen en Spatie of Enter    Esc = stoppen ";
inline constexpr std::string_view kUnreadable =
    "   Schijf 0 kan niet gelezen worden. Misschien geen beheerdersrechten? ";
inline constexpr std::string_view kNoEntry = "   Geen partitievermelding in het MBR aanwezig.             ";
inline constexpr std::string_view kBadEntry = "   Foute partitievermelding in het MBR aanwezig. Misschien GUID? ";
static_assert(kTitle.size() == 51 && kFooter.size() == 80 && kUnreadable.size() == 71);
static_assert(kNoEntry.size() == 60 && kBadEntry.size() == 65);

inline constexpr std::string_view kPrimary = "Primaire partitie ";
inline constexpr std::string_view kExtended = "Extended partitie ";
inline constexpr std::string_view kNoKind = "                  ";  // 18 blanks
inline constexpr std::string_view kActive = "Aktief  ";
inline constexpr std::string_view kInactive = "InAkt.  ";
inline constexpr std::string_view kHidden = "Verborgen  ";
inline constexpr std::string_view kVisible = "Zichtbaar  ";

inline constexpr std::string_view kNoRoom = "Geen ruimte om backups te maken.";
inline constexpr std::string_view kButtonAndHeading = " Nieuwe backup maken           Bestaande backups:  ";
inline constexpr std::string_view kNoBackups = "< Geen backups >";
inline constexpr std::string_view kRestored = "Backup teruggezet.";
inline constexpr std::string_view kWriteFailed = "Schrijven mislukt.";
inline constexpr std::string_view kReadFailed = "Lezen mislukt.";
inline constexpr std::string_view kGptRefused = "GPT: niet mogelijk";
inline constexpr std::string_view kDiskChanged = "Schijf gewijzigd.";
inline constexpr std::string_view kDiskBusy = "Schijf is bezet.";
static_assert(kGptRefused.size() == 18 && kDiskChanged.size() == 17 && kDiskBusy.size() == 16);

// The message for a disk whose logical sectors are neither 512 nor 4096
// bytes, here 2048.
inline constexpr std::string_view kSectorSize2048 =
    "   Schijf 0 heeft sectoren van 2048 bytes; alleen 512 wordt ondersteund. ";
static_assert(kSectorSize2048.size() == 73);

}  // namespace vastrel::texts

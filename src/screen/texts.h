// SPDX-License-Identifier: GPL-3.0-or-later
// Every text the screen shows, once. The layout (screen/layout.h) derives its
// widths and columns from these texts and checks at compile time where a
// text must keep its size; a translation replaces this file.
#pragma once

#include <string_view>

namespace vastrel {

// The title bar and the footer, each the screen's whole width; the footer
// ends with the stop area's label.
inline constexpr std::string_view kTitle =
    " Vastrel - MBR-Tool voor aanpassen en backups v1.04                             ";
inline constexpr std::string_view kFooter =
    " Activeer met muis, of kies met pijltoetsen en Spatie of Enter    Esc = stoppen ";
inline constexpr std::string_view kStopLabel = "Esc = stoppen ";

// Start-up messages on row 12, after which the program waits for a key and ends.
inline constexpr std::string_view kUnreadableDriveMessage =
    "   Schijf 0 kan niet gelezen worden. Misschien geen beheerdersrechten? ";
// Around the drive's logical sector size in decimal.
inline constexpr std::string_view kSectorSizeMessageBefore = "   Schijf 0 heeft sectoren van ";
inline constexpr std::string_view kSectorSizeMessageAfter = " bytes; alleen 512 wordt ondersteund. ";
inline constexpr std::string_view kNoEntryMessage = "   Geen partitievermelding in het MBR aanwezig.             ";
inline constexpr std::string_view kBadEntryMessage =
    "   Foute partitievermelding in het MBR aanwezig. Misschien GUID? ";

// A partition row: its margins, the kind (its name, which the listing shows
// too, is in model/kind_names.h), the size (the picture's #### is the
// number) and the two labels that are its hot spots.
inline constexpr std::string_view kRowMargin = "  ";
inline constexpr std::string_view kSizePicture = "#### GB  ";
// A size of five digits (10,000 GB and more, only on a disk of 4096-byte
// sectors) in the same cells.
inline constexpr std::string_view kLargeSizePicture = "##### GB ";
inline constexpr std::string_view kActiveLabel = "Aktief  ";
inline constexpr std::string_view kInactiveLabel = "InAkt.  ";
inline constexpr std::string_view kHiddenLabel = "Verborgen  ";
inline constexpr std::string_view kVisibleLabel = "Zichtbaar  ";

// The backup panel.
inline constexpr std::string_view kNewBackupButton = " Nieuwe backup maken";
inline constexpr std::string_view kBackupsHeading = "           Bestaande backups:  ";
inline constexpr std::string_view kNoBackups = "< Geen backups >";
inline constexpr std::string_view kNoRoomMessage = "Geen ruimte om backups te maken.";

// The restore dialog.
inline constexpr std::string_view kRestoreQuestion = "   BackUp terugzetten. Zeker weten?   ";
inline constexpr std::string_view kYesButton = "   Ja   ";
inline constexpr std::string_view kNoButton = "   Nee   ";

// An action's outcome on the message place.
inline constexpr std::string_view kRestoredMessage = "Backup teruggezet.";
// The slot lacks the boot signature 0x55 0xAA: it is not put back.
inline constexpr std::string_view kDamagedBackupMessage = "Backup beschadigd.";
inline constexpr std::string_view kGptRefusedMessage = "GPT: niet mogelijk";
inline constexpr std::string_view kReadFailedMessage = "Lezen mislukt.";
inline constexpr std::string_view kWriteFailedMessage = "Schrijven mislukt.";
// The disk no longer holds what this cycle showed: something else wrote it.
inline constexpr std::string_view kDiskChangedMessage = "Schijf gewijzigd.";
// Another program kept the disk locked for the whole wait.
inline constexpr std::string_view kDiskBusyMessage = "Schijf is bezet.";
// The system reports the disk read-only, or the program may not write it:
// nothing is tried on it.
inline constexpr std::string_view kReadOnlyMessage = "Alleen-lezen.";
// The table counts sectors of the other size (512 on a disk of 4096-byte
// sectors, or the other way): nothing is offered.
inline constexpr std::string_view kOtherSectorSizeMessage = "Andere sectorgrootte.";

}  // namespace vastrel

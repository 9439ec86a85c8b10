#pragma once

#include <string>
#include <string_view>

#include "backup/clock.h"

namespace vastrel {

struct Program;

inline constexpr int kPanelRow = 13;
inline constexpr int kLastPanelRow = 23;
inline constexpr int kNewBackupColumn = 3;
inline constexpr int kBackupRowColumn = 53;  // the selection column of a backup row
inline constexpr int kDescriptionColumn = 54;
inline constexpr std::string_view kNoRoomMessage = "Geen ruimte om backups te maken.";
inline constexpr std::string_view kNewBackupButton = " Nieuwe backup maken";
inline constexpr std::string_view kBackupsHeading = "           Bestaande backups:  ";
inline constexpr std::string_view kNoBackups = "< Geen backups >";
inline constexpr std::string_view kRestoredMessage = "Backup teruggezet.";

// dd-mm-yyyy hh:mm
std::string backupDescription(const LocalDateTime& time);

// True when row r of the current panel lists a backup: 13, 15, ..., 11 + 2 * count.
bool panelListsRow(const Program& program, int row);

void drawBackupPanel(Program& program);
// Both hold drive 0's lock for the whole step and write nothing unless sector
// 0 and the index sector still hold what this cycle showed ("Schijf
// gewijzigd." otherwise, "Schijf is bezet." when the lock stays taken).
void createBackup(Program& program);
void restoreBackup(Program& program, int row);

}  // namespace vastrel

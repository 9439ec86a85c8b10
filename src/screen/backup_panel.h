// SPDX-License-Identifier: GPL-3.0-or-later
// The backup panel on rows 13 to 23, drawn from a view of the backup area as
// this cycle found it: the new-backup button, the heading and the backups
// the index lists, newest first; or the no-room message. The selection loop
// offers the hot spots from the same view.
#pragma once

#include <optional>

#include "model/backup_area.h"

namespace vastrel {

class TextScreen;
struct ActionMessage;

struct BackupPanel {
  enum class Shows {
    kNothing,  // the claim of an empty area was postponed: the busy disk's message says why, until the next cycle
    kNoRoom,   // the area is refused: the no-room message
    kBackups,  // the button and the backups the index lists
    kFound,    // entry 1 gives no area: the backups of the one found by its signature, to put back only
  };
  Shows shows = Shows::kNoRoom;
  BackupIndex index;  // kBackups, kFound: the index sector as this cycle read (or wrote) it
  // The partition rows' buttons are offered too; not under the message that
  // entry 1 gives no area (a found area's restore alone is).
  bool entriesOffered = true;

  // A new backup can be made: the area is this program's, below entry 1.
  bool hasRoom() const { return shows == Shows::kBackups; }
  // The backups the index lists are shown.
  bool listsBackups() const { return shows == Shows::kBackups || shows == Shows::kFound; }
  // The backups the index lists (0 to 6), where they are shown; 0 otherwise.
  int count() const;
  // The slot listed on row r: 13 lists slot count(), each older one two rows
  // lower; none on any other row.
  std::optional<SlotNumber> slotOnRow(int row) const;
  // True when the slot is listed and can be put back: not one that the index
  // lists in transit (a rotation cut short there: it holds no dated backup).
  bool listsSlot(SlotNumber slot) const;
  bool listsRow(int row) const {
    const std::optional<SlotNumber> slot = slotOnRow(row);
    return slot && listsSlot(*slot);
  }
};

// Rows 13 to 23 carry nothing but this panel and the message place on row
// 19: what an earlier panel drew there is blanked, and the message place
// shows what it says (until the next key or click empties it, its own
// blanks).
void drawBackupPanel(TextScreen& screen, const BackupPanel& panel, const ActionMessage& message);

}  // namespace vastrel

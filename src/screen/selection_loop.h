// SPDX-License-Identifier: GPL-3.0-or-later
// The selection loop: the hot spots offered to the pointer and the arrow keys
// until one is chosen, drawn in the colours of a hot spot at rest, under the
// pointer or the keys, and being carried out.
#pragma once

#include <cstdint>
#include <optional>

#include "core/keys.h"
#include "core/sector.h"
#include "screen/display.h"
#include "screen/layout.h"

namespace vastrel {

inline constexpr int kPollPauseMilliseconds = 3;
// While the disk is busy (the panel waits for it), the selection loop ends
// about this often so that the main cycle looks at the disk again.
inline constexpr int kBusyRetryMilliseconds = 1000;

class TextScreen;
struct BackupPanel;
struct ActionMessage;

// The pause of each poll pass of the selection loop, the restore dialog and
// their waits for release. A pass that found no key and the pointer (buttons
// included) as the pass before found it, when that pass changed no cell,
// would be followed by the very same pass for as long as nothing happens:
// instead of pausing 3 ms, the program then blocks until input may have
// arrived. A pass that found a key does not pause: the key is acted on at
// once. Every other pass that follows input keeps the 3 ms pause.
//
// Given a deadline on the display's clock (while the disk is busy), the wait
// with no timer becomes one that ends at the deadline at the latest.
class PollPause {
 public:
  explicit PollPause(TextScreen& screen, std::optional<std::int64_t> deadline = std::nullopt)
      : screen_(screen), deadline_(deadline) {}
  void afterPoll(bool keyFound, const PointerState& pointer);

 private:
  TextScreen& screen_;
  std::optional<std::int64_t> deadline_;
  bool polledBefore_ = false;
  PointerState lastPointer_;
  std::uint64_t changesAtLastPause_ = 0;
};

// Waits until no button is down (or there is no usable pointer).
void waitForRelease(TextScreen& screen);

// The selection, kept from one cycle of the program to the next.
struct Selection {
  Selected current = kStartSelection;
  // The cells of the hot spot the pointer last moved the selection away from
  // (the arrow keys leave it alone); they are redrawn at rest.
  Span previous{};
  // The key that ended the last loop (a click counts as Space): after Space
  // or Enter the selection shows the colours of being carried out for the
  // first pass of the next loop.
  Key lastKey;
  // The backups the list held when the selection was last shown; none before
  // it is first shown. A backup row keeps its place on the screen when the
  // list changes under it (after a restore moved the area): the slot listed
  // there then is another one.
  std::optional<int> listed;
};

// What the selection loop ended with: the selection to carry out, or the end;
// or neither, once a second has passed while the disk was busy (the main
// cycle then looks at it again).
struct Choice {
  // Space or Enter (a click on a hot spot counts as Space), or Esc; none when
  // the program ends without a key.
  Key key;
  // The program ends, with this status: Esc and a click on the stop area (0),
  // or a request from outside (TextScreen::endRequest).
  std::optional<int> end;
  // What is to be carried out: the selection, with its entry or slot.
  std::optional<Selected> chosen;
};

// The hot spot under a cell of the screen that shows `panel`, as the
// selection it stands for, where the panel offers it.
std::optional<Selected> hitTest(const BackupPanel& panel, int row, int column);
// Whether the panel offers the selection: the partition rows' buttons where
// the panel offers them, the new-backup button where there is room, and a
// backup row where its slot is listed with a date (not in transit).
bool offered(const BackupPanel& panel, const Selected& selected);
// True for a click in the stop area of the footer.
bool inStopArea(int row, int column);

// Offers the hot spots to the pointer and the keys until Space, Enter, Esc, a
// click on a hot spot or on the stop area, or a request from outside ends it;
// while the panel waits for a busy disk, also once about a second has passed.
// The first key press or click erases the message place's message.
[[nodiscard]] Choice runSelectionLoop(TextScreen& screen, const BackupPanel& panel, Selection& selection,
                                      ActionMessage& message);

}  // namespace vastrel

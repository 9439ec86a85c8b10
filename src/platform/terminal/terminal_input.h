// SPDX-License-Identifier: GPL-3.0-or-later
// What a text terminal sends, turned into the program's keys and pointer: a
// pure parser of the bytes read from the terminal (keys, escape sequences,
// xterm mouse reports, focus reports) and the pointer they describe. No I/O.
#pragma once

#include <string>
#include <string_view>

#include "platform/common/input_rules.h"
#include "platform/terminal/terminal_rows.h"
#include "screen/display.h"

namespace vastrel {

// The pointer as the terminal's mouse reports describe it. A report names a
// cell (row, column, 1-based); the pointer reads as the pixel at that cell's
// top-left corner, so that pixelToCell gives the cell back.
class TerminalPointer {
 public:
  // One SGR (or legacy) mouse report: its button code as the terminal sent
  // it, the cell (terminal line and column), and whether it is a release
  // ('m' of an SGR report).
  void report(int code, int column, int line, bool release);
  // Focus reports: while the terminal is not the active window there is no
  // usable pointer, and buttons released elsewhere are never reported.
  void focus(bool in);
  // The terminal's number of lines: reports name lines, which a terminal of
  // 24 lines maps back to screen rows (see terminal_rows.h).
  void setTerminalLines(int lines) { lines_ = TerminalRows(lines); }
  // The pointer at this moment; a press released again since the last look
  // still counts once, so that no click is lost between two looks. After a
  // press outside the 80 x 25 screen (in a larger terminal) no button reads
  // as pressed until every button is up again.
  PointerState look();

 private:
  TerminalRows lines_;
  int row_ = 0;  // the screen row; 0: no report yet
  int column_ = 0;
  PointerButtons buttons_;
  bool focused_ = true;
};

// Bytes from the terminal, possibly split anywhere, into keys (a code page
// 437 character, or a PC set-1 scan code) and pointer changes: however the bytes are split, the same keys and pointer
// states. An escape sequence cut short at the end of what has been fed waits
// for more bytes; `flush` ends the wait, and a lone Esc becomes the Esc key
// only then. A sequence longer than any terminal sends (64 bytes) is dropped
// whole, up to its final byte. Pasted text (between the markers of
// bracketed paste, ESC [ 200 ~ and ESC [ 201 ~) is dropped whole: a paste is
// never keys.
class TerminalInputParser {
 public:
  void feed(std::string_view bytes, KeyQueue& keys, TerminalPointer& pointer);
  // True when the bytes fed so far end inside a sequence (a lone Esc, a cut
  // escape sequence, an overlong one being dropped, a cut UTF-8 character).
  // Inside a paste nothing waits: its end marker comes when it comes.
  bool awaitingMore() const { return !inPaste_ && (!pending_.empty() || overlong_ != Overlong::kNone); }
  bool inPaste() const { return inPaste_; }
  // No more bytes came in time: a lone Esc is the Esc key, anything else
  // left unfinished is dropped.
  void flush(KeyQueue& keys);

 private:
  // The part of an overlong sequence that its next bytes are in: the
  // digits of an SS3 sequence, the parameter or the intermediate bytes of a
  // CSI sequence.
  enum class Overlong { kNone, kSs3Digits, kCsiParameters, kCsiIntermediates };

  // Each decodes one item at the front of `bytes` and returns the number of
  // bytes it used, or 0 when they begin a sequence that is not complete yet.
  std::size_t decodeOne(std::string_view bytes, KeyQueue& keys, TerminalPointer& pointer);
  std::size_t decodeEscape(std::string_view bytes, KeyQueue& keys, TerminalPointer& pointer);
  std::size_t decodeCsi(std::string_view bytes, KeyQueue& keys, TerminalPointer& pointer);
  static std::size_t decodeUtf8(std::string_view bytes, KeyQueue& keys);
  // Inside a paste: the bytes up to and including its end marker, or all of
  // them but a tail that may be the start of the marker.
  std::size_t skipPasted(std::string_view bytes);
  // A sequence that the bytes fed so far leave unfinished, `part` the part
  // they end in: 0 (wait for the rest), or, once it is too long for any
  // terminal's, all of them, and the rest of it is dropped as it comes.
  std::size_t waitOrDrop(std::string_view bytes, Overlong part);
  // Inside an overlong sequence: the bytes up to and including its final
  // byte, or all of them when it goes on; a byte that breaks it off is left
  // to be read afresh.
  std::size_t skipOverlong(std::string_view bytes);

  std::string pending_;  // an unfinished sequence: shorter than the longest one kept
  bool inPaste_ = false;
  Overlong overlong_ = Overlong::kNone;
};

}  // namespace vastrel

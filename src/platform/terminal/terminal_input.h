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
// 437 character, or a PC set-1 scan code) and pointer changes: however the
// bytes are split, the same keys and pointer states. An escape sequence cut
// short at the end of what has been fed waits for more bytes; `flush` ends the
// wait, and a lone Esc becomes the Esc key only then. Dropped whole, up to
// their end however long it takes to come, the wait for more bytes included:
// a sequence longer than any terminal sends (64 bytes), up to its final byte;
// a control string (a terminal's answer to a query: OSC, ESC ] up to BEL or
// ST; DCS, APC and PM, ESC P, ESC _ and ESC ^ up to ST, ESC \), of which no
// byte is kept; pasted text (between the markers of bracketed paste,
// ESC [ 200 ~ and ESC [ 201 ~). None of them is ever keys.
class TerminalInputParser {
 public:
  void feed(std::string_view bytes, KeyQueue& keys, TerminalPointer& pointer);
  // True when the bytes fed so far end inside a sequence that the wait for
  // more bytes decides: a lone Esc, a cut escape sequence, a cut UTF-8
  // character. Nothing waits inside a paste, a control string or the rest of
  // an overlong sequence: their end comes when it comes.
  bool awaitingMore() const { return !inPaste_ && dropping_ == Dropping::kNone && !pending_.empty(); }
  bool inPaste() const { return inPaste_; }
  // Inside a control string or the rest of an overlong sequence, which are
  // dropped as they come.
  bool dropping() const { return dropping_ != Dropping::kNone; }
  // No more bytes came in time: a lone Esc is the Esc key, a sequence cut
  // short is dropped. A paste, a control string or an overlong sequence goes
  // on being dropped up to its end.
  void flush(KeyQueue& keys);

 private:
  // What the bytes now coming belong to, dropped up to its end: the digits
  // of an overlong SS3 sequence, the parameter or the intermediate bytes of
  // an overlong CSI sequence, an OSC string (BEL or ST ends it) or another
  // control string (ST ends it).
  enum class Dropping { kNone, kSs3Digits, kCsiParameters, kCsiIntermediates, kOscString, kControlString };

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
  std::size_t waitOrDrop(std::string_view bytes, Dropping part);
  // Inside an overlong sequence: the bytes up to and including its final
  // byte, or all of them when it goes on; a byte that breaks it off is left
  // to be read afresh.
  std::size_t skipOverlong(std::string_view bytes);
  // Inside a control string: the bytes up to and including its end, or all
  // of them when it goes on, but an Esc at the end, which may begin the ST
  // (0: wait for the byte after it). An Esc that begins anything else ends
  // the string too and is read afresh, as terminals read it.
  std::size_t skipControlString(std::string_view bytes);

  std::string pending_;  // an unfinished sequence: shorter than the longest one kept
  bool inPaste_ = false;
  Dropping dropping_ = Dropping::kNone;
};

}  // namespace vastrel

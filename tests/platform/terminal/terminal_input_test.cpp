// SPDX-License-Identifier: GPL-3.0-or-later
// What the terminal sends, read as the program's keys and pointer: every key
// sequence of the usual terminals, split anywhere; the lone Esc against the
// start of a sequence; UTF-8 typed text; xterm's SGR and legacy mouse reports
// with every button, releases, motion, the wheel and focus changes.
#include "platform/terminal/terminal_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "screen/text_screen.h"
#include "support/key_notation.h"
#include "support/printable_bytes.h"

namespace vastrel {
namespace {

using Keys = std::vector<std::string>;

const std::string kUp = "\xffH", kDown = "\xffP", kRight = "\xffM", kLeft = "\xffK";

struct Parsed {
  Keys keys;
  TerminalPointer pointer;
  bool awaitingMore = false;
};

// Feeds the bytes in the given pieces, then ends the wait for more.
Parsed parsePieces(const std::vector<std::string>& pieces, bool flush = true) {
  TerminalInputParser parser;
  KeyQueue queue;
  Parsed parsed;
  for (const std::string& piece : pieces) parser.feed(piece, queue, parsed.pointer);
  parsed.awaitingMore = parser.awaitingMore();
  if (flush) parser.flush(queue);
  parsed.keys = testing::notation(queue);
  return parsed;
}

Parsed parse(const std::string& bytes) { return parsePieces({bytes}); }

// Feeds the pieces with the end of the wait for more bytes after each.
Parsed parseWithWaits(const std::vector<std::string>& pieces) {
  TerminalInputParser parser;
  KeyQueue queue;
  Parsed parsed;
  for (const std::string& piece : pieces) {
    parser.feed(piece, queue, parsed.pointer);
    parser.flush(queue);
  }
  parsed.keys = testing::notation(queue);
  return parsed;
}

// The cuts of bytes after which the parser is dropping what comes (the rest
// of an overlong sequence, a control string): where a wait could end it.
std::vector<std::size_t> cutsWhileDropping(const std::string& bytes) {
  std::vector<std::size_t> cuts;
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    TerminalInputParser parser;
    KeyQueue keys;
    TerminalPointer pointer;
    parser.feed(bytes.substr(0, cut), keys, pointer);
    if (parser.dropping()) cuts.push_back(cut);
  }
  return cuts;
}

std::string printable(const std::string& bytes) { return testing::printableBytes(bytes); }

std::string printable(const Keys& keys) {
  std::string out = "{";
  for (const std::string& key : keys) out += " \"" + printable(key) + "\"";
  return out + " }";
}

struct KeyCase {
  const char* name;
  std::string bytes;
  Keys keys;
};

const std::vector<KeyCase> kKeyCases = {
    {"space", " ", {" "}},
    {"enter as carriage return", "\r", {"\r"}},
    {"enter as line feed", "\n", {"\r"}},
    {"letters as typed", "aZjN", {"a", "Z", "j", "N"}},
    {"digits and signs", "1?~", {"1", "?", "~"}},
    {"backspace as DEL", "\x7f", {"\b"}},
    {"backspace as BS", "\b", {"\b"}},
    {"tab", "\t", {"\t"}},
    {"other control characters type nothing", std::string("\x01\x02\x1c\x00", 4), {}},
    {"cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", {kUp, kDown, kRight, kLeft}},
    {"cursor keys in application mode", "\x1bOA\x1bOB\x1bOC\x1bOD", {kUp, kDown, kRight, kLeft}},
    {"cursor keys with Ctrl or Shift", "\x1b[1;5A\x1b[1;2D", {kUp, kLeft}},
    {"Home", "\x1b[H\x1bOH\x1b[1~\x1b[7~", {"\xffG", "\xffG", "\xffG", "\xffG"}},
    {"End", "\x1b[F\x1bOF\x1b[4~\x1b[8~", {"\xffO", "\xffO", "\xffO", "\xffO"}},
    {"Page Up, Page Down, Insert, Delete", "\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {"\xffI", "\xffQ", "\xffR", "\xffS"}},
    {"F1 to F4 (SS3)", "\x1bOP\x1bOQ\x1bOR\x1bOS", {"\xff;", "\xff<", "\xff=", "\xff>"}},
    {"F1 to F5 (VT220)", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {"\xff;", "\xff<", "\xff=", "\xff>", "\xff?"}},
    {"F1 to F5 (Linux console)", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {"\xff;", "\xff<", "\xff=", "\xff>", "\xff?"}},
    {"F6 to F10",
     "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {"\xff@",
      "\xff"
      "A",
      "\xff"
      "B",
      "\xff"
      "C",
      "\xff"
      "D"}},
    {"F11 and F12", "\x1b[23~\x1b[24~", {"\xff\x85", "\xff\x86"}},
    {"keypad Enter in application mode", "\x1bOM", {"\r"}},
    {"Shift+Tab", "\x1b[Z", {"\t"}},
    {"Alt+letter reads as the letter", "\x1bj", {"j"}},
    {"Alt+Up reads as Up", "\x1b\x1b[A", {kUp}},
    {"Alt+Esc reads as Esc", "\x1b\x1b", {"\x1b"}},
    {"unknown keys type nothing", "\x1b[99~\x1b[1;5X\x1bOz", {}},
    {"replies and private sequences type nothing", "\x1b[?1;2c\x1b[>0;276;0c\x1b[ q", {}},
    {"keys around a sequence", "a\x1b[Bb", {"a", kDown, "b"}},
    {"a broken-off sequence leaves what follows", std::string("\x1b[1\x01x"), {"x"}},
    {"UTF-8 letters in code page 437", "\xc3\xa9\xc3\xbc\xc3\x9f\xc3\x87", {"\x82", "\x81", "\xe1", "\x80"}},
    {"UTF-8 signs in code page 437", "\xc2\xbd\xe2\x96\x88\xc2\xa3", {"\xab", "\xdb", "\x9c"}},
    {"UTF-8 without a code page 437 code types nothing", "\xe2\x82\xac\xf0\x9f\x98\x80", {}},
    {"invalid UTF-8 types nothing",
     "\x80\xc1\x81\xff"
     "a",
     {"a"}},
    {"a UTF-8 character broken off",
     "\xc3"
     "a",
     {"a"}},
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyCaseTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyCaseTest, WholeGivesTheKeys) {
  const Parsed parsed = parse(GetParam().bytes);
  EXPECT_EQ(parsed.keys, GetParam().keys) << printable(parsed.keys);
}

// Terminals and pseudo-terminals may hand the bytes over in any pieces.
TEST_P(KeyCaseTest, SplitAnywhereGivesTheSameKeys) {
  const std::string& bytes = GetParam().bytes;
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    const Parsed parsed = parsePieces({bytes.substr(0, cut), bytes.substr(cut)});
    EXPECT_EQ(parsed.keys, GetParam().keys) << "cut after " << cut << ": " << printable(parsed.keys);
  }
  std::vector<std::string> oneByOne;
  for (const char c : bytes) oneByOne.emplace_back(1, c);
  EXPECT_EQ(parsePieces(oneByOne).keys, GetParam().keys) << "byte by byte";
}

TEST_P(KeyCaseTest, LeavesThePointerAlone) {
  Parsed parsed = parse(GetParam().bytes);
  EXPECT_EQ(parsed.pointer.look(), PointerState{});
}

INSTANTIATE_TEST_SUITE_P(Terminal, KeyCaseTest, ::testing::ValuesIn(kKeyCases), [](const auto& info) {
  std::string name;
  for (const char c : std::string(info.param.name))
    name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name;
});

// A lone Esc is only known as the Esc key once no more bytes follow it.
TEST(LoneEscape, WaitsForMoreBytesAndIsEscWhenNoneCome) {
  const Parsed waiting = parsePieces({"\x1b"}, false);
  EXPECT_TRUE(waiting.awaitingMore);
  EXPECT_EQ(waiting.keys, Keys{});
  const Parsed flushed = parsePieces({"\x1b"});
  EXPECT_EQ(flushed.keys, Keys{"\x1b"});
}

TEST(LoneEscape, BytesInTimeMakeItASequence) {
  EXPECT_EQ(parsePieces({"\x1b", "[A"}).keys, Keys{kUp});
  EXPECT_EQ(parsePieces({"\x1b", "O", "B"}).keys, Keys{kDown});
  EXPECT_EQ(parsePieces({"\x1b", "[<35;5;5M"}).keys, Keys{});
}

TEST(LoneEscape, KeysAfterTheWaitAreKeysOfTheirOwn) {
  TerminalInputParser parser;
  KeyQueue keys;
  TerminalPointer pointer;
  parser.feed("a\x1b", keys, pointer);
  EXPECT_TRUE(parser.awaitingMore());
  parser.flush(keys);
  EXPECT_FALSE(parser.awaitingMore());
  parser.feed("[", keys, pointer);
  parser.feed("\x1b", keys, pointer);
  parser.flush(keys);
  EXPECT_EQ(testing::notation(keys), (Keys{"a", "\x1b", "[", "\x1b"}));
}

TEST(LoneEscape, SequencesCutOffByTheWaitAreDropped) {
  for (const std::string cut : {"\x1b[", "\x1bO", "\x1b[1;5", "\x1b[<0;10", "\x1b[M!", "\x1b[["}) {
    const Parsed parsed = parsePieces({cut});
    EXPECT_TRUE(parsePieces({cut}, false).awaitingMore) << printable(cut);
    EXPECT_EQ(parsed.keys, Keys{}) << printable(cut);
  }
  EXPECT_TRUE(parsePieces({"\xe2\x96"}, false).awaitingMore);
  EXPECT_EQ(parsePieces({"\xe2\x96"}).keys, Keys{});
}

// An endless sequence is dropped as it comes, with nothing to wait for: no
// end of the wait makes the rest of it keys, only its own final byte ends it,
// and what follows that is keys.
TEST(LoneEscape, AnEndlessSequenceIsDroppedUpToItsEndAcrossTheWait) {
  TerminalInputParser parser;
  KeyQueue keys;
  TerminalPointer pointer;
  parser.feed("\x1b[", keys, pointer);
  for (int i = 0; i < 100; ++i) parser.feed(std::string(100, '1'), keys, pointer);
  EXPECT_FALSE(parser.awaitingMore()) << "nothing the wait could decide";
  EXPECT_TRUE(parser.dropping());
  parser.flush(keys);
  parser.feed("1234567J", keys, pointer);
  EXPECT_FALSE(parser.dropping());
  parser.feed("x", keys, pointer);
  EXPECT_EQ(testing::notation(keys), Keys{"x"});
}

// Pointer states: the bytes, then what each look at the pointer reads.
struct PointerCase {
  const char* name;
  std::string bytes;
  std::vector<PointerState> looks;
};

std::string sgr(int code, int column, int row, char final = 'M') {
  return "\x1b[<" + std::to_string(code) + ";" + std::to_string(column) + ";" + std::to_string(row) + final;
}
std::string legacy(int code, int column, int row) {
  return std::string("\x1b[M") + static_cast<char>(32 + code) + static_cast<char>(32 + column) +
         static_cast<char>(32 + row);
}
constexpr PointerState kNone{};
constexpr PointerState at(int column, int row, int buttons) { return {(column - 1) * 8, (row - 1) * 16, buttons}; }

const std::vector<PointerCase> kPointerCases = {
    {"no report yet", "", {kNone}},
    {"motion to the top-left cell", sgr(35, 1, 1), {at(1, 1, 0)}},
    {"motion to the bottom-right cell", sgr(35, 80, 25), {at(80, 25, 0)}},
    {"motion to a button", sgr(35, 34, 4), {at(34, 4, 0), at(34, 4, 0)}},
    {"right of the grid", sgr(35, 81, 4), {kNone}},
    {"below the grid", sgr(35, 10, 26), {kNone}},
    {"back into the grid", sgr(35, 81, 4) + sgr(35, 80, 4), {at(80, 4, 0)}},
    {"left press held", sgr(0, 10, 5), {at(10, 5, 1), at(10, 5, 1)}},
    {"middle press", sgr(1, 10, 5), {at(10, 5, 4)}},
    {"right press", sgr(2, 10, 5), {at(10, 5, 2)}},
    {"press and release between two looks count once",
     sgr(0, 10, 5) + sgr(0, 10, 5, 'm'),
     {at(10, 5, 1), at(10, 5, 0)}},
    {"right click between two looks", sgr(2, 3, 13) + sgr(2, 3, 13, 'm'), {at(3, 13, 2), at(3, 13, 0)}},
    {"middle click between two looks", sgr(1, 3, 13) + sgr(1, 3, 13, 'm'), {at(3, 13, 4), at(3, 13, 0)}},
    {"two buttons down", sgr(0, 10, 5) + sgr(2, 10, 5), {at(10, 5, 3)}},
    {"one of two released", sgr(0, 10, 5) + sgr(2, 10, 5) + sgr(0, 10, 5, 'm'), {at(10, 5, 3), at(10, 5, 2)}},
    {"drag with the left button", sgr(0, 10, 5) + sgr(32, 12, 6), {at(12, 6, 1), at(12, 6, 1)}},
    {"drag released", sgr(0, 10, 5) + sgr(32, 12, 6) + sgr(0, 12, 6, 'm'), {at(12, 6, 1), at(12, 6, 0)}},
    {"motion without buttons after a lost release", sgr(0, 10, 5) + sgr(35, 11, 5), {at(11, 5, 1), at(11, 5, 0)}},
    {"press with Shift, Alt and Ctrl", sgr(4 + 8 + 16, 10, 5), {at(10, 5, 1)}},
    {"the wheel is no button", sgr(64, 10, 5) + sgr(65, 11, 5), {at(11, 5, 0)}},
    {"buttons 8 to 11 are no button", sgr(128, 10, 5), {at(10, 5, 0)}},
    {"a press outside the grid", sgr(0, 90, 5), {kNone, kNone}},
    {"legacy press and release", legacy(0, 10, 5) + legacy(3, 10, 5), {at(10, 5, 1), at(10, 5, 0)}},
    {"legacy right press held", legacy(2, 20, 7), {at(20, 7, 2), at(20, 7, 2)}},
    {"legacy motion", legacy(35, 30, 8), {at(30, 8, 0)}},
    {"focus lost", sgr(35, 10, 5) + "\x1b[O", {kNone}},
    {"focus back", sgr(35, 10, 5) + "\x1b[O\x1b[I", {at(10, 5, 0)}},
    {"buttons released while the focus was elsewhere", sgr(0, 10, 5) + "\x1b[O\x1b[I", {at(10, 5, 0)}},
    {"a malformed report is ignored", sgr(35, 10, 5) + "\x1b[<0;0;5M\x1b[<0;5M", {at(10, 5, 0)}},
    // A press outside the 80 x 25 screen (in a larger terminal) dragged onto
    // a button and released there activates nothing.
    {"press outside dragged in", sgr(0, 100, 6) + sgr(32, 45, 6), {at(45, 6, 0), at(45, 6, 0)}},
    {"press outside dragged in and released", sgr(0, 100, 6) + sgr(32, 45, 6) + sgr(0, 45, 6, 'm'), {at(45, 6, 0)}},
    {"press below the screen dragged in with the right button",
     sgr(2, 5, 27) + sgr(34, 5, 13) + sgr(2, 5, 13, 'm'),
     {at(5, 13, 0)}},
    {"a left press on the screen during a right drag from outside",
     sgr(2, 90, 6) + sgr(34, 45, 6) + sgr(0, 45, 6),
     {at(45, 6, 0), at(45, 6, 0)}},
    {"after every button is up a press counts again",
     sgr(0, 100, 6) + sgr(32, 45, 6) + sgr(0, 45, 6, 'm') + sgr(0, 45, 6),
     {at(45, 6, 1)}},
    {"a legacy press outside dragged in", legacy(0, 100, 6) + legacy(32, 45, 6), {at(45, 6, 0)}},
    {"a drag whose press was never seen", sgr(32, 45, 6), {at(45, 6, 0)}},
};

void PrintTo(const PointerCase& c, std::ostream* os) { *os << c.name; }

class PointerCaseTest : public ::testing::TestWithParam<PointerCase> {};

TEST_P(PointerCaseTest, LooksReadTheseStates) {
  const PointerCase& c = GetParam();
  Parsed parsed = parse(c.bytes);
  EXPECT_EQ(parsed.keys, Keys{}) << printable(parsed.keys);
  for (std::size_t i = 0; i < c.looks.size(); ++i) {
    const PointerState got = parsed.pointer.look();
    EXPECT_EQ(got, c.looks[i]) << "look " << i << ": " << got.x << "," << got.y << "," << got.buttons;
  }
}

TEST_P(PointerCaseTest, SplitAnywhereReadsTheSame) {
  const PointerCase& c = GetParam();
  for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
    Parsed parsed = parsePieces({c.bytes.substr(0, cut), c.bytes.substr(cut)});
    EXPECT_EQ(parsed.pointer.look(), c.looks.front()) << "cut after " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Terminal, PointerCaseTest, ::testing::ValuesIn(kPointerCases), [](const auto& info) {
  std::string name;
  for (const char c : std::string(info.param.name))
    name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name;
});

// Every cell of the grid: the pointer on it reads as a pixel that the text
// screen turns back into that cell.
TEST(PointerCells, EveryCellComesBackThroughPixelToCell) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      Parsed parsed = parse(sgr(35, column, row));
      const PointerState state = parsed.pointer.look();
      ASSERT_EQ(TextScreen::pixelToCell(state.x, state.y), (CellPosition{column, row})) << row << "," << column;
    }
  }
}

// A sequence longer than 64 bytes is no key and no report, however the
// bytes arrive: it is dropped whole, up to its final byte, and a byte that
// breaks it off is read afresh. Each case is read whole, byte by byte, cut
// once anywhere and in pieces of 7 bytes.
struct OverlongCase {
  const char* name;
  std::string bytes;
  Keys keys;
  PointerState look;
};

const std::string kDigits71(71, '1');
const std::string kBlanks70(70, ' ');

const std::vector<OverlongCase> kOverlongCases = {
    {"71 digits and J, then a key", "\x1b[" + kDigits71 + "J" + "x", {"x"}, kNone},
    {"Up of 65 bytes", "\x1b[" + std::string(62, '1') + "A", {}, kNone},
    {"Up of 64 bytes is a key", "\x1b[" + std::string(61, '1') + "A", {kUp}, kNone},
    {"intermediate bytes", "\x1b[1" + kBlanks70 + "q" + "x", {"x"}, kNone},
    {"SS3 with 70 digits", "\x1bO" + std::string(70, '5') + "A" + "x", {"x"}, kNone},
    {"SS3 of 64 bytes is a key", "\x1bO" + std::string(61, '5') + "B", {kDown}, kNone},
    {"broken off by a control byte", "\x1b[" + kDigits71 + "\x01" + "x", {"x"}, kNone},
    {"broken off by Esc", "\x1b[" + kDigits71 + "\x1b[A", {kUp}, kNone},
    {"broken off by UTF-8", "\x1b[" + kDigits71 + "\xc3\xa9", {"\x82"}, kNone},
    {"broken off by a digit after intermediate bytes", "\x1b[" + kBlanks70 + "1x", {"1", "x"}, kNone},
    {"mouse report of 70 bytes", "\x1b[<0;" + std::string(60, '0') + "10;5M", {}, kNone},
    {"mouse report after one of 70 bytes",
     "\x1b[<0;" + std::string(60, '0') + "10;5M" + sgr(35, 10, 5),
     {},
     at(10, 5, 0)},
};

void PrintTo(const OverlongCase& c, std::ostream* os) { *os << c.name; }

// The ways a read may split the bytes, each with its name.
std::vector<std::pair<std::string, std::vector<std::string>>> splitsOf(const std::string& bytes) {
  std::vector<std::pair<std::string, std::vector<std::string>>> splits = {{"whole", {bytes}}};
  std::vector<std::string> oneByOne, sevens;
  for (const char c : bytes) oneByOne.emplace_back(1, c);
  for (std::size_t at = 0; at < bytes.size(); at += 7) sevens.push_back(bytes.substr(at, 7));
  splits.emplace_back("byte by byte", oneByOne);
  splits.emplace_back("in pieces of 7", sevens);
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    splits.emplace_back("cut after " + std::to_string(cut), std::vector{bytes.substr(0, cut), bytes.substr(cut)});
  }
  return splits;
}

class OverlongTest : public ::testing::TestWithParam<OverlongCase> {};

TEST_P(OverlongTest, IsDroppedWholeHoweverItIsSplit) {
  const OverlongCase& c = GetParam();
  for (const auto& [name, pieces] : splitsOf(c.bytes)) {
    Parsed parsed = parsePieces(pieces);
    EXPECT_EQ(parsed.keys, c.keys) << name << ": " << printable(parsed.keys);
    EXPECT_EQ(parsed.pointer.look(), c.look) << name;
  }
}

// Once a sequence is longer than any terminal's, a wait of any length ends
// nothing: ESC [, 64 digits, a pause, then 7 digits and J types no J (which
// would answer the restore dialog).
TEST_P(OverlongTest, IsDroppedWholeAcrossTheWait) {
  const OverlongCase& c = GetParam();
  for (const std::size_t cut : cutsWhileDropping(c.bytes)) {
    Parsed parsed = parseWithWaits({c.bytes.substr(0, cut), c.bytes.substr(cut)});
    EXPECT_EQ(parsed.keys, c.keys) << "a wait after " << cut << ": " << printable(parsed.keys);
    EXPECT_EQ(parsed.pointer.look(), c.look) << "a wait after " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Terminal, OverlongTest, ::testing::ValuesIn(kOverlongCases), [](const auto& info) {
  std::string name;
  for (const char c : std::string(info.param.name))
    name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name;
});

// A control string (what a terminal answers to some queries: OSC up to BEL
// or ST, DCS, APC and PM up to ST) is no key and no report, however the bytes
// arrive, and however long their end takes to come: each case is read whole,
// byte by byte, cut once anywhere and in pieces of 7 bytes, and with the end
// of the wait for more bytes at each cut.
struct ControlStringCase {
  const char* name;
  std::string bytes;
  Keys keys;
  PointerState look;
};

const std::vector<ControlStringCase> kControlStringCases = {
    {"OSC answer typing J ended by ST", "\x1b]lJ\x1b\\", {}, kNone},
    {"OSC answer ended by BEL, then a key", "\x1b]11;rgb:0000/0000/0000\a" + std::string("x"), {"x"}, kNone},
    {"OSC with blanks and Enter-like bytes", "\x1b]2; J \r\n N\x1b\\ ", {" "}, kNone},
    {"OSC holding a mouse report's text", "\x1b]<0;34;4M\a", {}, kNone},
    {"OSC holding UTF-8", "\x1b]l\xc3\xa9J\xe2\x96\x88\x1b\\j", {"j"}, kNone},
    {"DCS answer, then a key", "\x1bP1$r0m\x1b\\j", {"j"}, kNone},
    {"BEL does not end a DCS", "\x1bPa\aJ \x1b\\x", {"x"}, kNone},
    {"APC answer", "\x1b_Gi=1;OK\x1b\\ ", {" "}, kNone},
    {"PM", "\x1b^J N\x1b\\n", {"n"}, kNone},
    {"a string of 300 bytes", "\x1b]" + std::string(300, 'J') + "\a" + "x", {"x"}, kNone},
    {"a string broken off by a key's sequence", "\x1b]lJ\x1b[A", {kUp}, kNone},
    {"a string broken off by a mouse report", "\x1bP J" + sgr(35, 10, 5), {}, at(10, 5, 0)},
    {"two strings and keys between them",
     "a\x1b]x\a"
     "b\x1bPy\x1b\\c",
     {"a", "b", "c"},
     kNone},
};

void PrintTo(const ControlStringCase& c, std::ostream* os) { *os << c.name; }

class ControlStringTest : public ::testing::TestWithParam<ControlStringCase> {};

TEST_P(ControlStringTest, IsDroppedWholeHoweverItIsSplit) {
  const ControlStringCase& c = GetParam();
  for (const auto& [name, pieces] : splitsOf(c.bytes)) {
    Parsed parsed = parsePieces(pieces);
    EXPECT_EQ(parsed.keys, c.keys) << name << ": " << printable(parsed.keys);
    EXPECT_EQ(parsed.pointer.look(), c.look) << name;
  }
}

// A wait of any length once a string has begun ends nothing: the rest of the
// string is still dropped when it comes (an ST cut after its Esc included).
TEST_P(ControlStringTest, IsDroppedWholeAcrossTheWait) {
  const ControlStringCase& c = GetParam();
  const std::vector<std::size_t> cuts = cutsWhileDropping(c.bytes);
  EXPECT_FALSE(cuts.empty()) << "the string was never being dropped";
  for (const std::size_t cut : cuts) {
    Parsed parsed = parseWithWaits({c.bytes.substr(0, cut), c.bytes.substr(cut)});
    EXPECT_EQ(parsed.keys, c.keys) << "a wait after " << cut << ": " << printable(parsed.keys);
    EXPECT_EQ(parsed.pointer.look(), c.look) << "a wait after " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(Terminal, ControlStringTest, ::testing::ValuesIn(kControlStringCases), [](const auto& info) {
  std::string name;
  for (const char c : std::string(info.param.name))
    name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name;
});

// Pasted text between the markers of bracketed paste is never keys, however
// it is split; typing before and after it is.
struct PasteCase {
  const char* name;
  std::string bytes;
  Keys keys;
};

const PasteCase kPasteCases[] = {
    {"a sentence with blanks", "\x1b[200~see you at 8 or 9 pm then\x1b[201~", {}},
    {"typed keys around a paste", "j\x1b[200~ \r \x1b[201~\x1b[A", {"j", kUp}},
    {"escape sequences and Esc inside a paste", "\x1b[200~\x1b[B\x1b \x1b[20\x1b[201~ ", {" "}},
    {"two pastes", "\x1b[200~aaa\x1b[201~x\x1b[200~bbb\x1b[201~", {"x"}},
    {"an end marker alone is nothing", "\x1b[201~y", {"y"}},
    {"mouse reports inside a paste are text too", "\x1b[200~\x1b[<0;34;4M\x1b[201~", {}},
    {"a control string inside a paste is pasted text", "\x1b[200~\x1b]J\a J\x1b[201~y", {"y"}},
    {"a paste inside a control string ends it", "\x1b]J\x1b[200~J\x1b[201~n", {"n"}},
};

void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }

class PasteTest : public ::testing::TestWithParam<PasteCase> {};

TEST_P(PasteTest, PastedTextIsDropped) {
  const PasteCase& c = GetParam();
  Parsed whole = parse(c.bytes);
  EXPECT_EQ(whole.keys, c.keys) << printable(whole.keys);
  EXPECT_EQ(whole.pointer.look(), kNone) << "a report inside a paste moved the pointer";
  for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
    for (std::size_t second = cut + 1; second <= c.bytes.size(); second += 3) {
      const Parsed pieces =
          parsePieces({c.bytes.substr(0, cut), c.bytes.substr(cut, second - cut), c.bytes.substr(second)});
      EXPECT_EQ(pieces.keys, c.keys) << "cut after " << cut << " and " << second << ": " << printable(pieces.keys);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Terminal, PasteTest, ::testing::ValuesIn(kPasteCases), [](const auto& info) {
  std::string name;
  for (const char c : std::string(info.param.name))
    name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name;
});

// A paste whose end has not come yet waits for it without the Esc wait, and
// the wait for more bytes ends nothing inside it.
TEST(Paste, AnUnfinishedPasteDropsWhatCameAndWaitsForItsEnd) {
  TerminalInputParser parser;
  KeyQueue keys;
  TerminalPointer pointer;
  parser.feed("\x1b[200~hello \x1b[2", keys, pointer);
  EXPECT_FALSE(parser.awaitingMore()) << "no 50 ms wait inside a paste";
  parser.flush(keys);
  parser.feed("01~ ", keys, pointer);
  EXPECT_EQ(keys, (KeyQueue{kSpaceKey}));
}

// Keys and mouse reports mixed in one read keep their order and their kinds.
TEST(Mixed, KeysAndReportsInOneRead) {
  const Parsed parsed = parse("j" + sgr(0, 5, 5) + "\x1b[A" + sgr(0, 5, 5, 'm') + " ");
  EXPECT_EQ(parsed.keys, (Keys{"j", kUp, " "}));
  Parsed again = parse("j" + sgr(0, 5, 5) + "\x1b[A" + sgr(0, 5, 5, 'm') + " ");
  EXPECT_EQ(again.pointer.look(), at(5, 5, 1));
}

// In a terminal of 24 lines the reports name lines: line 1 is row 1, line
// r - 1 is row r; a press on line 24 is one on the footer row 25.
TEST(TerminalPointerLines, TwentyFourLinesMapBackToRows) {
  TerminalPointer pointer;
  pointer.setTerminalLines(24);
  pointer.report(35, 35, 5, false);
  EXPECT_EQ(pointer.look(), (PointerState{34 * kCellWidth, 5 * kCellHeight, 0}));
  pointer.report(35, 3, 1, false);
  EXPECT_EQ(pointer.look(), (PointerState{2 * kCellWidth, 0, 0}));
  pointer.report(0, 70, 24, false);
  EXPECT_EQ(pointer.look(), (PointerState{69 * kCellWidth, 24 * kCellHeight, 1}));
  pointer.report(0, 70, 24, true);
  pointer.setTerminalLines(25);
  pointer.report(35, 35, 5, false);
  EXPECT_EQ(pointer.look(), (PointerState{34 * kCellWidth, 4 * kCellHeight, 0}));
}
}  // namespace
}  // namespace vastrel

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/terminal_input.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/cp437.h"
#include "core/utf8.h"

namespace vastrel {

namespace {

// An escape sequence longer than this is no sequence any terminal sends:
// dropped whole, however it arrives.
constexpr std::size_t kLongestSequence = 64;

// The bytes of a CSI sequence (ECMA-48): parameter bytes, then intermediate
// bytes, then one final byte.
bool isParameterByte(unsigned char byte) { return byte >= 0x30 && byte <= 0x3F; }
bool isIntermediateByte(unsigned char byte) { return byte >= 0x20 && byte <= 0x2F; }
bool isFinalByte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }
bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }
unsigned char byteAt(std::string_view s, std::size_t at) { return static_cast<unsigned char>(s[at]); }

// Bracketed paste: "CSI 200 ~" before pasted text, "CSI 201 ~" after it.
constexpr int kPasteStart = 200, kPasteEnd = 201;
constexpr std::string_view kPasteEndMarker = "\x1b[201~";

// The escape character, which also starts every sequence a terminal sends.
constexpr char kEscape = '\x1b';
// What ends a control string: ST (ESC \), and for OSC also BEL.
constexpr char kStringTerminatorAfterEscape = '\\';
constexpr char kBell = '\a';

void pushExtended(KeyQueue& keys, char scanCode) { keys.push_back(Key::extended(scanCode)); }

void pushCharacter(KeyQueue& keys, char character) { keys.push_back(Key::typed(character)); }

// The scan code of the key named by the final letter of an SS3 or CSI
// sequence (cursor keys, Home, End, F1..F4), if it names one.
std::optional<char> letterKey(char final) {
  switch (final) {
    case 'A':
      return kScanUp;
    case 'B':
      return kScanDown;
    case 'C':
      return kScanRight;
    case 'D':
      return kScanLeft;
    case 'H':
      return kScanHome;
    case 'F':
      return kScanEnd;
    case 'P':
      return kScanF1;
    case 'Q':
      return static_cast<char>(kScanF1 + 1);
    case 'R':
      return static_cast<char>(kScanF1 + 2);
    case 'S':
      return static_cast<char>(kScanF1 + 3);
    default:
      return std::nullopt;
  }
}

// The scan code of the key of a "CSI n ~" sequence (VT220 and rxvt style).
std::optional<char> tildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return kScanHome;
    case 2:
      return kScanInsert;
    case 3:
      return kScanDelete;
    case 4:
    case 8:
      return kScanEnd;
    case 5:
      return kScanPageUp;
    case 6:
      return kScanPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<char>(kScanF1 + (number - 11));  // F1..F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<char>(kScanF1 + 5 + (number - 17));  // F6..F10
    case 23:
      return kScanF11;
    case 24:
      return kScanF12;
    default:
      return std::nullopt;
  }
}

// The numbers of a parameter string "12;5"; an empty field reads as -1.
std::vector<int> numbersOf(std::string_view parameters) {
  std::vector<int> numbers;
  int value = -1;
  for (const char c : parameters) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 100000) value = 100000;
    } else if (c == ';' || c == ':') {
      numbers.push_back(value);
      value = -1;
    } else {
      return {};  // a private marker or other byte: not a sequence of plain numbers
    }
  }
  numbers.push_back(value);
  return numbers;
}

}  // namespace

void TerminalPointer::report(int code, int column, int line, bool release) {
  const int row = lines_.rowOf(line);
  row_ = row;
  column_ = column;
  if ((code & (64 | 128)) != 0) return;        // the wheel and buttons 8 to 11: no button of the program
  static constexpr int kBitOf[3] = {1, 4, 2};  // left, middle, right
  const int base = code & 3;
  if (release) {
    if (base < 3) {
      buttons_.release(kBitOf[base]);
    } else {
      buttons_.releaseAll();
    }
    return;
  }
  if (base == 3) {
    // Motion with no button down, or the release of a legacy report.
    buttons_.releaseAll();
    return;
  }
  if ((code & 32) != 0) {
    buttons_.heldWithoutPress(kBitOf[base]);  // a drag
  } else {
    buttons_.press(kBitOf[base], row >= 1 && row <= kRows && column >= 1 && column <= kColumns);
  }
}

void TerminalPointer::focus(bool in) {
  focused_ = in;
  if (!in) buttons_.forget();
}

PointerState TerminalPointer::look() {
  const int buttons = buttons_.look();
  if (!focused_ || row_ < 1 || row_ > kRows || column_ < 1 || column_ > kColumns) return PointerState{};
  return PointerState{(column_ - 1) * kCellWidth, (row_ - 1) * kCellHeight, buttons};
}

void TerminalInputParser::feed(std::string_view bytes, KeyQueue& keys, TerminalPointer& pointer) {
  pending_.append(bytes);
  const std::string_view all = pending_;
  std::size_t used = 0;
  while (used < all.size()) {
    const std::string_view rest = all.substr(used);
    if (dropping_ != Dropping::kNone) {
      // All of it, or up to where what is dropped ends (a byte that breaks
      // it off is read afresh).
      const bool string = dropping_ == Dropping::kOscString || dropping_ == Dropping::kControlString;
      const std::size_t n = string ? skipControlString(rest) : skipOverlong(rest);
      used += n;
      if (n == 0 && dropping_ != Dropping::kNone) break;  // an Esc that may begin the ST: wait for the next byte
      continue;
    }
    const std::size_t n = inPaste_ ? skipPasted(rest) : decodeOne(rest, keys, pointer);
    if (n == 0) break;
    used += n;
  }
  pending_.erase(0, used);
}

void TerminalInputParser::flush(KeyQueue& keys) {
  // The rest of a paste, a control string or an overlong sequence is still
  // on its way: dropped when it comes, whenever that is.
  if (inPaste_ || dropping_ != Dropping::kNone) return;
  if (pending_.size() == 1 && pending_[0] == kEscape) keys.push_back(kEscapeKey);
  pending_.clear();
}

std::size_t TerminalInputParser::waitOrDrop(std::string_view s, Dropping part) {
  if (s.size() < kLongestSequence) return 0;
  dropping_ = part;
  return s.size();
}

std::size_t TerminalInputParser::skipOverlong(std::string_view s) {
  for (std::size_t at = 0; at < s.size(); ++at) {
    const unsigned char byte = byteAt(s, at);
    if (dropping_ == Dropping::kSs3Digits) {
      if (isDigit(byte)) continue;
      dropping_ = Dropping::kNone;
      return at + 1;  // any other byte is the final one
    }
    if (dropping_ == Dropping::kCsiParameters && isParameterByte(byte)) continue;
    if (isIntermediateByte(byte)) {
      dropping_ = Dropping::kCsiIntermediates;
      continue;
    }
    dropping_ = Dropping::kNone;
    return isFinalByte(byte) ? at + 1 : at;
  }
  return s.size();
}

std::size_t TerminalInputParser::skipControlString(std::string_view s) {
  for (std::size_t at = 0; at < s.size(); ++at) {
    if (s[at] == kBell && dropping_ == Dropping::kOscString) {
      dropping_ = Dropping::kNone;
      return at + 1;
    }
    if (s[at] != kEscape) continue;
    if (at + 1 == s.size()) return at;  // the ST's first byte, or the start of something else: wait
    dropping_ = Dropping::kNone;
    return s[at + 1] == kStringTerminatorAfterEscape ? at + 2 : at;
  }
  return s.size();
}

std::size_t TerminalInputParser::skipPasted(std::string_view s) {
  const std::size_t end = s.find(kPasteEndMarker);
  if (end != std::string_view::npos) {
    inPaste_ = false;
    return end + kPasteEndMarker.size();
  }
  // Keep a tail that could be the first bytes of the end marker.
  std::size_t keep = std::min(s.size(), kPasteEndMarker.size() - 1);
  while (keep > 0 && !kPasteEndMarker.starts_with(s.substr(s.size() - keep))) --keep;
  return s.size() - keep;
}

std::size_t TerminalInputParser::decodeOne(std::string_view s, KeyQueue& keys, TerminalPointer& pointer) {
  const auto byte = static_cast<unsigned char>(s[0]);
  if (byte == static_cast<unsigned char>(kEscape)) return decodeEscape(s, keys, pointer);
  if (byte >= 0x80) return decodeUtf8(s, keys);
  switch (byte) {
    case '\r':
    case '\n':
      pushCharacter(keys, '\r');
      break;
    case 0x7F:  // the Backspace key of most terminals
    case '\b':
      pushCharacter(keys, '\b');
      break;
    case '\t':
      pushCharacter(keys, '\t');
      break;
    default:
      if (byte >= 0x20) pushCharacter(keys, static_cast<char>(byte));  // other control characters: no key
      break;
  }
  return 1;
}

std::size_t TerminalInputParser::decodeEscape(std::string_view s, KeyQueue& keys, TerminalPointer& pointer) {
  if (s.size() < 2) return 0;  // a lone Esc, or the start of a sequence: wait
  const char second = s[1];
  if (second == '[') return decodeCsi(s, keys, pointer);
  if (second == 'O') {
    // SS3: cursor keys in application mode, F1..F4, keypad Enter.
    std::size_t at = 2;
    while (at < s.size() && isDigit(byteAt(s, at))) ++at;
    if (at >= s.size()) return waitOrDrop(s, Dropping::kSs3Digits);
    if (at + 1 > kLongestSequence) return at + 1;
    const char final = s[at];
    if (final == 'M') {
      pushCharacter(keys, '\r');
    } else if (const auto key = letterKey(final)) {
      pushExtended(keys, *key);
    }
    return at + 1;
  }
  // Control strings: what a terminal answers to some queries, never a key.
  if (second == ']') {
    dropping_ = Dropping::kOscString;
    return 2;
  }
  if (second == 'P' || second == '_' || second == '^') {
    dropping_ = Dropping::kControlString;
    return 2;
  }
  // Esc before another key: the Alt (Meta) prefix of that key, which the
  // program reads as the key alone. Before another Esc it prefixes a sequence
  // or a second Esc.
  return 1;
}

std::size_t TerminalInputParser::decodeCsi(std::string_view s, KeyQueue& keys, TerminalPointer& pointer) {
  if (s.size() < 3) return 0;
  if (s[2] == '[') {
    // The Linux console's F1..F5: ESC [ [ A .. ESC [ [ E.
    if (s.size() < 4) return 0;
    const char letter = s[3];
    if (letter >= 'A' && letter <= 'E') {
      pushExtended(keys, static_cast<char>(kScanF1 + (letter - 'A')));
      return 4;
    }
    return 3;
  }
  if (s[2] == 'M') {
    // A legacy mouse report: ESC [ M and three bytes, each 32 more than the
    // button code, the column and the row.
    if (s.size() < 6) return 0;
    const int code = static_cast<unsigned char>(s[3]) - 32;
    const int column = static_cast<unsigned char>(s[4]) - 32;
    const int row = static_cast<unsigned char>(s[5]) - 32;
    pointer.report(code, column, row, false);
    return 6;
  }
  std::size_t at = 2;
  while (at < s.size() && isParameterByte(byteAt(s, at))) ++at;
  const std::size_t parametersEnd = at;
  while (at < s.size() && isIntermediateByte(byteAt(s, at))) ++at;
  if (at >= s.size()) {
    return waitOrDrop(s, parametersEnd == at ? Dropping::kCsiParameters : Dropping::kCsiIntermediates);
  }
  const char final = s[at];
  if (!isFinalByte(byteAt(s, at))) return at;  // broken off: what follows is read afresh
  const std::size_t length = at + 1;
  if (length > kLongestSequence) return length;
  if (parametersEnd != at) return length;  // intermediate bytes: no key the program knows

  const std::string_view parameters = s.substr(2, parametersEnd - 2);
  if (!parameters.empty() && parameters[0] == '<') {
    // SGR mouse report: ESC [ < code ; column ; row M (press, motion) or m (release).
    const std::vector<int> numbers = numbersOf(parameters.substr(1));
    if ((final == 'M' || final == 'm') && numbers.size() == 3 && numbers[0] >= 0 && numbers[1] >= 1 &&
        numbers[2] >= 1) {
      pointer.report(numbers[0], numbers[1], numbers[2], final == 'm');
    }
    return length;
  }
  const std::vector<int> numbers = numbersOf(parameters);
  if (numbers.empty()) return length;  // private sequences (replies the program never asked for)
  if (parameters.empty() && (final == 'I' || final == 'O')) {
    pointer.focus(final == 'I');
    return length;
  }
  if (final == '~' && numbers[0] == kPasteStart) {
    inPaste_ = true;
  } else if (final == '~' && numbers[0] == kPasteEnd) {
    // An end marker without its start: nothing to drop.
  } else if (final == '~') {
    if (const auto key = tildeKey(numbers[0])) pushExtended(keys, *key);
  } else if (final == 'Z') {
    pushCharacter(keys, '\t');  // Shift+Tab
  } else if (const auto key = letterKey(final)) {
    pushExtended(keys, *key);  // also with modifiers: ESC [ 1 ; 5 A is Ctrl+Up
  }
  return length;
}

std::size_t TerminalInputParser::decodeUtf8(std::string_view s, KeyQueue& keys) {
  const Utf8Character character = decodeUtf8Character(s);
  if (character.codePoint) {
    if (const auto code = unicodeToCp437(*character.codePoint)) pushCharacter(keys, static_cast<char>(*code));
  }
  return character.length;
}

}  // namespace vastrel

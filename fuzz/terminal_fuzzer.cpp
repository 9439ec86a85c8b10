// SPDX-License-Identifier: GPL-3.0-or-later
// What a terminal sends: the terminal back end's input parser, its pointer
// (SGR and legacy mouse reports, focus reports) and the UTF-8 decoder, on
// bytes from the fuzzer's input (format in terminal_fuzz_input.h).
//
// Checked (abort() with a message on a violation):
//  - the same keys and pointer states however the bytes are split: read
//    whole, byte by byte, in random cuts, and byte by byte with a look at the
//    pointer after every byte, each run gives the same keys, and the first
//    three the same two looks at the pointer at the end, the same wait for
//    more bytes and the same paste state;
//  - one key at most per sequence: fed byte by byte, a byte gives at most one
//    key, none while the parser still waits for the rest of a sequence after
//    it, none inside a paste; the end of the wait (flush) at most one;
//  - what is dropped up to its end (the rest of an overlong sequence, a
//    control string) stays dropped across the wait for more bytes: byte by
//    byte with the end of the wait after every byte that leaves the parser
//    dropping, the same keys and pointer states as read whole;
//  - a control string is never keys: one (OSC, DCS, APC or PM, ended by BEL
//    or ST, holding the input's own bytes) put in where the parser has read
//    an item whole and waits for nothing changes no key and no pointer state;
//  - every look at the pointer names a cell inside the 80 x 25 screen (a cell's
//    top-left pixel, or no pointer at all) and no button but 1, 2 and 4;
//  - the UTF-8 decoder, at every byte: the character it finds takes at most
//    four bytes and no more than there are, is what the bytes encode (an
//    encoder of this file's own gives the same bytes back), and a cut of the
//    bytes after the lead either finds the same character or waits, and waits
//    only while what it holds can still be continued.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.h"
#include "platform/terminal/terminal_input.h"
#include "screen/text_screen.h"
#include "support/key_notation.h"
#include "support/printable_bytes.h"
#include "terminal_fuzz_input.h"

namespace vastrel::fuzz {

// Set by the regression runner's -v: the keys and the looks of each input on stderr.
bool trace = false;

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "terminal_fuzzer: invariant violated: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string printable(std::string_view bytes) { return testing::printableBytes(bytes); }

std::string printable(const PointerState& p) {
  return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.buttons) + ")";
}

bool sameCharacter(const Utf8Character& a, const Utf8Character& b) {
  return a.length == b.length && a.codePoint == b.codePoint;
}

// What one way of reading the bytes ends with.
struct Outcome {
  std::vector<std::string> keys;  // as support/key_notation.h spells them
  bool awaitingMore = false;      // before the end of the wait
  bool inPaste = false;
  PointerState looks[2];  // after the end of the wait, one look after the other

  bool operator==(const Outcome&) const = default;
};

std::string describe(const Outcome& o) {
  std::string text = "keys {";
  for (const std::string& key : o.keys) text += " \"" + printable(key) + "\"";
  text += " }, awaiting more " + std::to_string(o.awaitingMore) + ", in a paste " + std::to_string(o.inPaste) +
          ", looks " + printable(o.looks[0]) + " " + printable(o.looks[1]);
  return text;
}

class Reading {
 public:
  explicit Reading(bool twentyFourLines) {
    if (twentyFourLines) pointer_.setTerminalLines(kLeastTerminalLines);
  }
  // Feeds one piece; returns the keys it gave.
  std::size_t feed(std::string_view piece) {
    const std::size_t before = keys_.size();
    parser_.feed(piece, keys_, pointer_);
    return keys_.size() - before;
  }
  bool awaitingMore() const { return parser_.awaitingMore(); }
  bool inPaste() const { return parser_.inPaste(); }
  bool dropping() const { return parser_.dropping(); }
  // Between two items: nothing pending, nothing being dropped, no paste.
  bool betweenItems() const { return !awaitingMore() && !inPaste() && !dropping(); }
  // The end of the wait for more bytes, in the middle of the input.
  void wait() { parser_.flush(keys_); }
  PointerState look() { return pointer_.look(); }

  Outcome end() {
    Outcome outcome;
    outcome.awaitingMore = parser_.awaitingMore();
    outcome.inPaste = parser_.inPaste();
    const std::size_t before = keys_.size();
    parser_.flush(keys_);
    if (keys_.size() - before > 1) fail("the end of the wait gave " + std::to_string(keys_.size() - before) + " keys");
    outcome.keys = testing::notation(keys_);
    outcome.looks[0] = pointer_.look();
    outcome.looks[1] = pointer_.look();
    return outcome;
  }

 private:
  TerminalInputParser parser_;
  TerminalPointer pointer_;
  KeyQueue keys_;
};

// `where` names the moment of the look, for the message.
template <typename Where>
void checkLook(const PointerState& p, const Where& where) {
  if (p == PointerState{}) return;  // no usable pointer
  const CellPosition cell = TextScreen::pixelToCell(p.x, p.y);
  const bool inside = p.x >= 0 && p.y >= 0 && p.x % kCellWidth == 0 && p.y % kCellHeight == 0 && cell.row >= 1 &&
                      cell.row <= kRows && cell.column >= 1 && cell.column <= kColumns;
  if (!inside) fail(where() + ": the pointer reads " + printable(p) + ", no cell of the screen");
  if ((p.buttons & ~7) != 0) fail(where() + ": the pointer reads buttons " + std::to_string(p.buttons));
}

// Fed byte by byte: one key at most per sequence, and a look at the pointer
// after every byte when `looking`.
Outcome byteByByte(std::string_view sent, bool twentyFourLines, bool looking) {
  Reading reading(twentyFourLines);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const bool inPaste = reading.inPaste();
    const std::size_t keys = reading.feed(sent.substr(i, 1));
    const auto where = [&] { return "byte " + std::to_string(i) + " (" + printable(sent.substr(i, 1)) + ")"; };
    if (keys > 1) fail(where() + " gave " + std::to_string(keys) + " keys");
    if (keys > 0 && reading.awaitingMore()) fail(where() + " gave a key inside a sequence");
    if (keys > 0 && inPaste) fail(where() + " gave a key inside a paste");
    if (looking) checkLook(reading.look(), where);
  }
  return reading.end();
}

// Byte by byte, with the end of the wait after every byte that leaves the
// parser dropping what comes.
Outcome waitingWhileDropping(std::string_view sent, bool twentyFourLines) {
  Reading reading(twentyFourLines);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    reading.feed(sent.substr(i, 1));
    if (reading.dropping()) reading.wait();
  }
  return reading.end();
}

// A control string of each kind and end (its bytes taken from the input,
// without the bytes that would end it), put in after the first item that the
// parser has read whole at or after `from`; empty when there is none.
std::string withControlString(std::string_view sent, bool twentyFourLines, std::uint32_t seed) {
  static constexpr std::string_view kStarts[] = {"\x1b]", "\x1b]", "\x1bP", "\x1b_", "\x1b^"};
  static constexpr std::string_view kEnds[] = {"\a", "\x1b\\", "\x1b\\", "\x1b\\", "\x1b\\"};
  const std::size_t kind = seed % 5;
  std::string body;
  for (const char c : sent.substr(0, 100)) {
    if (c != '\x1b' && !(c == '\a' && kStarts[kind] == "\x1b]")) body += c;
  }
  const std::string string = std::string(kStarts[kind]) + body + std::string(kEnds[kind]);
  Reading reading(twentyFourLines);
  std::size_t at = sent.empty() ? 0 : (seed >> 3) % (sent.size() + 1);
  reading.feed(sent.substr(0, at));
  while (!reading.betweenItems()) {
    if (at == sent.size()) return {};
    reading.feed(sent.substr(at++, 1));
  }
  return std::string(sent.substr(0, at)) + string + std::string(sent.substr(at));
}

// Pieces of random lengths: 1 to `longest` bytes, from a xorshift of the seed.
Outcome randomCuts(std::string_view sent, bool twentyFourLines, std::uint32_t seed, std::size_t longest) {
  Reading reading(twentyFourLines);
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t at = 0; at < sent.size();) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const std::size_t length = 1 + state % longest;
    reading.feed(sent.substr(at, length));
    at += length;
  }
  return reading.end();
}

// UTF-8 of a value below 2^21, as the decoder's lead bytes count it.
std::string encodeUtf8(char32_t value) {
  std::string out;
  const auto put = [&](unsigned v) { out.push_back(static_cast<char>(v)); };
  if (value < 0x80) {
    put(value);
  } else if (value < 0x800) {
    put(0xC0 | value >> 6);
    put(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    put(0xE0 | value >> 12);
    put(0x80 | (value >> 6 & 0x3F));
    put(0x80 | (value & 0x3F));
  } else {
    put(0xF0 | value >> 18);
    put(0x80 | (value >> 12 & 0x3F));
    put(0x80 | (value >> 6 & 0x3F));
    put(0x80 | (value & 0x3F));
  }
  return out;
}

void checkUtf8(std::string_view sent) {
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const std::string_view rest = sent.substr(i);
    const Utf8Character whole = decodeUtf8Character(rest);
    const auto where = [&] { return "UTF-8 at byte " + std::to_string(i) + " (" + printable(rest.substr(0, 4)) + ")"; };
    if (whole.length > 4 || whole.length > rest.size()) fail(where() + ": " + std::to_string(whole.length) + " bytes");
    if (whole.length == 0 && rest.size() >= 4) fail(where() + ": waits with four bytes there");
    if (whole.codePoint && encodeUtf8(*whole.codePoint) != rest.substr(0, whole.length)) {
      fail(where() + ": decoded as " + std::to_string(*whole.codePoint) + ", which those bytes do not encode");
    }
    for (std::size_t cut = 1; cut < rest.size() && cut < 4; ++cut) {
      const Utf8Character part = decodeUtf8Character(rest.substr(0, cut));
      if (part.length != 0 && !sameCharacter(part, whole))
        fail(where() + ": the first " + std::to_string(cut) + " bytes differ");
      // Waiting is right only while the bytes so far are a lead and its
      // continuation bytes: the byte after them decides.
      bool continued = true;
      for (std::size_t k = 1; k < cut; ++k)
        continued = continued && (static_cast<unsigned char>(rest[k]) & 0xC0) == 0x80;
      if (part.length == 0 && (!continued || (whole.length != 0 && whole.length < cut))) {
        fail(where() + ": the first " + std::to_string(cut) + " bytes wait for more");
      }
    }
  }
}

void runOne(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t head = size > 0 ? data[0] : 0;
  const std::uint8_t second = size > 1 ? data[1] : 0;
  const bool twentyFourLines = (head & kTwentyFourLines) != 0;
  const std::uint32_t seed = static_cast<std::uint32_t>(head >> 1) << 8 | second;
  const std::size_t skip = size < kTerminalHeaderBytes ? size : kTerminalHeaderBytes;
  std::string_view sent(reinterpret_cast<const char*>(data) + skip, size - skip);
  if (sent.size() > kMostTerminalBytes) sent = sent.substr(0, kMostTerminalBytes);

  Reading wholeReading(twentyFourLines);
  wholeReading.feed(sent);
  const Outcome whole = wholeReading.end();
  const auto wholeLook = [] { return std::string("read whole"); };
  checkLook(whole.looks[0], wholeLook);
  checkLook(whole.looks[1], wholeLook);
  if (trace) std::fprintf(stderr, "  %s\n", describe(whole).c_str());

  const auto same = [&](const Outcome& other, const std::string& how) {
    if (!(other == whole)) fail(how + " gives " + describe(other) + "; whole: " + describe(whole));
  };
  same(byteByByte(sent, twentyFourLines, false), "byte by byte");
  same(randomCuts(sent, twentyFourLines, seed, 8), "cuts of 1 to 8 bytes");
  same(randomCuts(sent, twentyFourLines, seed, 80), "cuts of 1 to 80 bytes");
  same(waitingWhileDropping(sent, twentyFourLines), "byte by byte with a wait wherever it drops");
  const Outcome looked = byteByByte(sent, twentyFourLines, true);
  if (looked.keys != whole.keys)
    fail("byte by byte with looks gives " + describe(looked) + "; whole: " + describe(whole));
  if (const std::string longer = withControlString(sent, twentyFourLines, seed); !longer.empty()) {
    Reading reading(twentyFourLines);
    reading.feed(longer);
    same(reading.end(), "with a control string put in (" + printable(longer.substr(0, 200)) + ")");
  }
  checkUtf8(sent);
}

}  // namespace
}  // namespace vastrel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vastrel::fuzz::runOne(data, size);
  return 0;
}

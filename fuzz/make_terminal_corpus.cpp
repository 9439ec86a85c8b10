// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the terminal fuzzer's seed corpus: the keys of the usual terminals
// (cursor, editing and function keys in their CSI, SS3 and Linux console
// forms, Alt, the lone Esc), UTF-8 typed text (good, broken, overlong, without
// a code page 437 character), SGR and legacy mouse reports (every button,
// releases, drags, the wheel, the screen's edges and past them), focus
// reports, bracketed paste, sequences at and past the 64-byte bound, and the
// control strings that terminals answer queries with (OSC, DCS, APC, PM);
// some in a terminal of 24 lines, some with other cuts. The output is the
// same on every run.
//
//   fuzz_make_terminal_corpus DIR          writes every seed into DIR (fuzz/terminal-corpus)
//   fuzz_make_terminal_corpus --check DIR  exits 1 unless DIR holds exactly these seeds
//   fuzz_make_terminal_corpus --longest    the longest input the format reads (-max_len)
#include <cstdint>
#include <string>
#include <vector>

#include "corpus_files.h"
#include "terminal_fuzz_input.h"

namespace {

using namespace vastrel::fuzz;

std::string sgr(int code, int column, int line, char final = 'M') {
  return "\x1b[<" + std::to_string(code) + ";" + std::to_string(column) + ";" + std::to_string(line) + final;
}

std::string legacy(int code, int column, int line) {
  return std::string("\x1b[M") + static_cast<char>(32 + code) + static_cast<char>(32 + column) +
         static_cast<char>(32 + line);
}

std::vector<CorpusSeed> seeds() {
  std::vector<CorpusSeed> all;
  const auto add = [&](std::string name, const std::string& sent, bool twentyFourLines = false,
                       std::uint8_t cutSeed = 0) {
    all.push_back({std::move(name), terminalInput(sent, twentyFourLines, cutSeed)});
  };

  add("keys-typed", " \r\naZjNJn1?~\x7f\b\t");
  add("keys-control-bytes", std::string("\x01\x02\x1c\x00\x7f", 5));
  add("keys-cursor", "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOB\x1bOC\x1bOD\x1b[1;5A\x1b[1;2D");
  add("keys-home-end-pages", "\x1b[H\x1bOH\x1b[1~\x1b[7~\x1b[F\x1bOF\x1b[4~\x1b[8~\x1b[5~\x1b[6~\x1b[2~\x1b[3~");
  add("keys-function", "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~");
  add("keys-linux-console-function", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E\x1b[[Z");
  add("keys-keypad-enter-shift-tab", "\x1bOM\x1b[Z");
  add("keys-alt", "\x1bj\x1b\x1b[A\x1b\x1b\x1b\xc3\xa9");
  add("keys-lone-escape", "\x1b");
  add("keys-unknown-and-replies", "\x1b[99~\x1b[1;5X\x1bOz\x1b[?1;2c\x1b[>0;276;0c\x1b[ q\x1b[1 !2J");
  add("keys-broken-off", "\x1b[1\x01x\x1b[[\x1bOx\x1b[12");
  add("utf8-code-page-437", "\xc3\xa9\xc3\xbc\xc3\x9f\xc3\x87\xc2\xbd\xe2\x96\x88\xc2\xa3");
  add("utf8-no-code-page-437", "\xe2\x82\xac\xf0\x9f\x98\x80");
  add("utf8-bad",
      "\x80\xc1\x81\xff\xc3"
      "a\xe0\x80\x80\xed\xa0\x80\xf4\x90\x80\x80\xf7\xbf\xbf\xbf\xe2\x96");
  add("mouse-motion-edges", sgr(35, 1, 1) + sgr(35, 80, 25) + sgr(35, 81, 4) + sgr(35, 10, 26) + sgr(35, 80, 4));
  add("mouse-clicks", sgr(0, 34, 4) + sgr(0, 34, 4, 'm') + sgr(1, 3, 13) + sgr(1, 3, 13, 'm') + sgr(2, 60, 15) +
                          sgr(2, 60, 15, 'm') + sgr(0, 10, 5) + sgr(2, 10, 5) + sgr(0, 10, 5, 'm'));
  add("mouse-drags-wheel-modifiers", sgr(0, 10, 5) + sgr(32, 12, 6) + sgr(0, 12, 6, 'm') + sgr(64, 10, 5) +
                                         sgr(65, 11, 5) + sgr(128, 10, 5) + sgr(28, 10, 5) + sgr(35, 11, 5));
  add("mouse-press-outside-dragged-in",
      sgr(0, 100, 6) + sgr(32, 45, 6) + sgr(0, 45, 6, 'm') + sgr(2, 5, 27) + sgr(34, 5, 13) + sgr(0, 45, 6));
  add("mouse-legacy", legacy(0, 10, 5) + legacy(3, 10, 5) + legacy(2, 20, 7) + legacy(35, 30, 8) + legacy(0, 100, 6) +
                          legacy(32, 45, 6));
  add("mouse-malformed", sgr(35, 10, 5) + "\x1b[<0;0;5M\x1b[<0;5M\x1b[<;;M\x1b[<0:1;2;3M\x1b[<99999999;1;1M");
  add("mouse-focus", sgr(0, 10, 5) + "\x1b[O" + sgr(35, 11, 5) + "\x1b[I" + sgr(35, 12, 5));
  add("mouse-24-lines", sgr(35, 35, 1) + sgr(35, 35, 2) + sgr(0, 70, 24) + sgr(0, 70, 24, 'm') + sgr(35, 1, 25), true);
  add("paste", "j\x1b[200~see \x1b[B\x1b \x1b[20\x1b[<0;34;4M you\x1b[201~\x1b[A\x1b[201~y\x1b[200~tail");
  add("overlong-csi-71-digits-and-J", "\x1b[" + std::string(71, '1') + "J" + "x");
  add("overlong-bound", "\x1b[" + std::string(61, '1') + "A" + "\x1b[" + std::string(62, '1') + "A" + "\x1bO" +
                            std::string(61, '5') + "B" + "\x1bO" + std::string(62, '5') + "B");
  add("overlong-broken-off", "\x1b[" + std::string(70, ' ') + "1x\x1b[" + std::string(70, '2') + "\x1b[A");
  add("overlong-mouse-report", "\x1b[<0;" + std::string(60, '0') + "10;5M" + sgr(35, 10, 5));
  add("overlong-endless", "\x1b[" + std::string(300, '9'));
  add("strings-answers", "\x1b]11;rgb:0000/0000/0000\a\x1b]lJ\x1b\\\x1bP1$r0m\x1b\\\x1b_Gi=1;OK\x1b\\\x1b^J N\x1b\\j");
  add("strings-broken-off", "\x1b]lJ\x1b[A\x1bPa\aJ" + sgr(35, 10, 5) + "\x1b_ \x1b\x1b");
  add("strings-endless", "\x1b]" + std::string(300, 'J'), false, 9);
  add("mixed-cut-small", "j" + sgr(0, 5, 5) + "\x1b[A" + sgr(0, 5, 5, 'm') + " \xc3\xa9\x1bOB", false, 3);
  add("mixed-cut-large", "\x1b[200~" + std::string(100, 'p') + "\x1b[201~" + sgr(2, 80, 25) + "\x1b", true, 200);
  return all;
}

}  // namespace

int main(int argc, char** argv) {
  return runCorpusMaker("fuzz_make_terminal_corpus", argc, argv, seeds(), kLongestTerminalInput);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Running the built vastrel-image in real pseudo-terminals: a pseudo-terminal
// of the test's own (exact bytes, terminal modes, signals) and tmux (the
// screen as a terminal emulator shows it). Also disk images made by sfdisk,
// and the screen the program shows without a terminal, for comparison.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/display.h"
#include "support/headless_display.h"

namespace vastrel::terminal_testing {

// Upper bound of every wait for the program, in milliseconds.
inline constexpr int kPatience = 15000;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A 16 MiB image: entry 1 active Linux, 2 NTFS, 3 FAT32 (LBA), 4 extended.
void makePartitionedImage(const std::string& path);
// A 1 MiB image of zeros: no partition entry at all.
void makeEmptyImage(const std::string& path);
std::vector<std::uint8_t> readBytes(const std::string& path);
// One byte of a file, without reading the rest (none past its end).
std::optional<std::uint8_t> readByteAt(const std::string& path, std::size_t at);
std::string readText(const std::string& path);
bool haveProgram(const std::string& name);

// The environment and arguments for vastrel-image on IMAGE with no display
// to open a window on (and no TERM: each test sets its own).
std::vector<std::string> imageCommand(const std::string& image);
std::vector<std::string> noDisplayEnvironment(const std::string& runtimeDir);

// A capability of TERM's terminfo entry, as tput gives it (with the given
// parameters); throws when the entry has none.
std::string terminfoString(const std::string& term, const std::string& capability, const std::string& parameters = "");

// A user and group to run a program as.
struct RunAs {
  uid_t user = 0;
  gid_t group = 0;
};

// vastrel-image on a pseudo-terminal of the test's own, its stderr in a file,
// with TERM set to `term` (unset when empty); as `runAs` when given (then
// with no supplementary groups); started by `wrapper` when given (its
// program and arguments before vastrel-image's own: strace -o LOG --).
class PtyProgram {
 public:
  PtyProgram(const std::string& image, int rows, int columns, const TempDir& dir, const std::string& term = "xterm",
             std::optional<RunAs> runAs = std::nullopt, const std::vector<std::string>& wrapper = {});
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // The terminal's modes before the program started, and now.
  const termios& modesBefore() const { return before_; }
  termios modesNow() const;
  // Everything the program wrote to the terminal so far.
  const std::string& output() const { return output_; }
  std::string stderrText() const { return readText(stderrPath_); }

  void send(std::string_view bytes);
  void resize(int rows, int columns);
  pid_t pid() const { return pid_; }
  void signal(int number);
  // Closes the terminal's master side: the terminal hangs up.
  void hangUp();
  // Reads what the program writes until `done` holds for the output so far
  // (true) or the patience runs out (false).
  bool readUntil(const std::function<bool(const std::string&)>& done, int milliseconds = kPatience);
  bool readUntilContains(std::string_view text) {
    return readUntil([&](const std::string& out) { return out.find(text) != std::string::npos; });
  }
  // Waits for the program to end, reading its output; its wait status.
  std::optional<int> waitForExit(int milliseconds = kPatience);

 private:
  void readAvailable(int timeout);

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  termios before_{};
  std::string output_;
  std::string stderrPath_;
};

// The attributes a terminal without colours shows, as bits.
enum ShownAttribute : int { kShownBold = 1, kShownUnderline = 2, kShownReverse = 4 };

// One cell as the terminal emulator shows it: the character, the SGR colour
// codes (39 and 49 for the terminal's defaults) and the attributes.
struct ShownCell {
  char32_t character = U' ';
  int foreground = 39;
  int background = 49;
  int attributes = 0;
  bool operator==(const ShownCell&) const = default;
};

struct ShownScreen {
  int rows = 0;
  int columns = 0;
  std::vector<ShownCell> cells;
  const ShownCell& at(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
  }
  std::u32string text(int row, int fromColumn, int toColumn) const;
};

// Reads the output of tmux's capture-pane -p -e -N.
ShownScreen parseCapture(const std::string& capture, int rows, int columns);

// A tmux server of the test's own with one pane of the given size running a
// shell script.
class TmuxSession {
 public:
  TmuxSession(const TempDir& dir, int columns, int rows, const std::string& script);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  ShownScreen capture() const;
  // tmux's view of the pane's modes: "alternate_on cursor_flag mouse_any_flag mouse_sgr_flag".
  std::string modes() const;
  // Bytes typed into the pane as they are.
  void sendBytes(std::string_view bytes) const;
  // A key by tmux's name for it (Up, Escape, ...): the bytes tmux's terminal sends.
  void sendKey(const std::string& name) const;
  // Text pasted into the pane as a terminal pastes it: between the markers
  // of bracketed paste when the program asked for them.
  void paste(const std::string& text) const;
  // The process running in the pane, and the pane's terminal device.
  int panePid() const;
  std::string paneTty() const;

 private:
  std::string tmux(const std::string& arguments) const;

  std::string socket_;
  int columns_;
  int rows_;
};

// The program without a terminal, on an in-memory copy of an image, with a
// headless screen driven by `script`: the screen once it has settled, and the
// disk as the program left it.
struct HeadlessOutcome {
  Grid screen{};
  std::vector<std::uint8_t> disk;
};
HeadlessOutcome runHeadless(const std::vector<std::uint8_t>& image,
                            const std::function<void(HeadlessDisplay&)>& script);

// What a terminal shows for a grid cell: the cell's code page 437 character
// (0 and 255 as blanks) in the SGR colours of its PC colours.
ShownCell shownCellOf(const Cell& cell);
// Describes the cells where a terminal's screen differs from a grid (empty
// when it shows the grid at its top-left corner, and the rest of the
// terminal blank in its default colours). With `charactersOnly` only the
// characters count.
std::string differences(const ShownScreen& shown, const Grid& grid, bool charactersOnly = false);

// Runs a shell command; its standard output. Throws when it fails.
std::string shellOutput(const std::string& command);
// The first child process of a process (0 when it has none).
int childOf(int pid);

std::string shellQuoted(const std::string& text);
std::string hexOf(std::string_view bytes);

}  // namespace vastrel::terminal_testing

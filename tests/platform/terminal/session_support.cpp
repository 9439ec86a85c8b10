// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal/session_support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/cp437.h"
#include "support/program_fixture.h"

#ifndef VASTREL_IMAGE_PROGRAM
#error "VASTREL_IMAGE_PROGRAM names the built vastrel-image"
#endif

namespace vastrel::terminal_testing {

namespace {

std::int64_t nowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs a shell command; its standard output. Throws when it fails.
std::string shell(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run: " + command);
  std::string out;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  const int status = ::pclose(pipe);
  if (status != 0) throw std::runtime_error("failed (" + std::to_string(status) + "): " + command + "\n" + out);
  return out;
}

// The PC palette's SGR codes, in PC order: black, blue, green, cyan, red,
// magenta, brown, light grey, then the bright ones.
constexpr int kForegroundOfPc[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vastrel-terminal-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void makePartitionedImage(const std::string& path) {
  shell("truncate -s 16M " + shellQuoted(path) + " && sfdisk -q " + shellQuoted(path) +
        " >/dev/null <<'EOF'\n"
        "label: dos\n"
        "start=2048, size=8192, type=83, bootable\n"
        "start=10240, size=8192, type=7\n"
        "start=18432, size=8192, type=c\n"
        "start=26624, size=6144, type=5\n"
        "EOF\n");
}

void makeEmptyImage(const std::string& path) { shell("truncate -s 1M " + shellQuoted(path)); }

namespace {

// The whole file in large reads: images are tens of MiB, and a copy byte by
// byte through a stream iterator takes seconds in a sanitizer build. Read to
// the end rather than to the size, which is 0 for the files of /proc.
template <typename Container>
Container wholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  Container out;
  constexpr std::size_t kChunk = 1 << 20;
  while (file) {
    const std::size_t had = out.size();
    out.resize(had + kChunk);
    file.read(reinterpret_cast<char*>(out.data() + had), static_cast<std::streamsize>(kChunk));
    out.resize(had + static_cast<std::size_t>(file.gcount()));
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> readBytes(const std::string& path) { return wholeFile<std::vector<std::uint8_t>>(path); }

std::string readText(const std::string& path) { return wholeFile<std::string>(path); }

std::optional<std::uint8_t> readByteAt(const std::string& path, std::size_t at) {
  std::ifstream file(path, std::ios::binary);
  char byte = 0;
  if (!file.seekg(static_cast<std::streamoff>(at)) || !file.get(byte)) return std::nullopt;
  return static_cast<std::uint8_t>(byte);
}

bool haveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

std::string hexOf(std::string_view bytes) {
  std::string out;
  char hex[4];
  for (const char c : bytes) {
    std::snprintf(hex, sizeof hex, "%02x ", static_cast<unsigned char>(c));
    out += hex;
  }
  return out;
}

std::vector<std::string> imageCommand(const std::string& image) { return {VASTREL_IMAGE_PROGRAM, image}; }

std::vector<std::string> noDisplayEnvironment(const std::string& runtimeDir) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    const std::string_view name = variable.substr(0, variable.find('='));
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "SDL_VIDEODRIVER" || name == "XDG_RUNTIME_DIR" ||
        name == "TERM") {
      continue;
    }
    environment.emplace_back(variable);
  }
  // An empty runtime directory: no Wayland socket in it, and no complaint about a missing one.
  environment.push_back("XDG_RUNTIME_DIR=" + runtimeDir);
  return environment;
}

std::string terminfoString(const std::string& term, const std::string& capability, const std::string& parameters) {
  return shell("tput -T " + shellQuoted(term) + " " + shellQuoted(capability) + " " + parameters);
}

PtyProgram::PtyProgram(const std::string& image, int rows, int columns, const TempDir& dir, const std::string& term,
                       std::optional<RunAs> runAs, const std::vector<std::string>& wrapper)
    : stderrPath_(dir / "stderr") {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::tcgetattr(slave_, &before_);

  // Everything the child needs, made before the fork.
  std::vector<std::string> arguments = imageCommand(image);
  if (runAs) {
    // Another user may not reach the build folder (a checkout under /root,
    // which is 0700): that user runs a copy in the test's folder.
    const std::filesystem::path copy = dir.path() / std::filesystem::path(arguments[0]).filename();
    std::filesystem::copy_file(arguments[0], copy, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
    arguments[0] = copy.string();
  }
  arguments.insert(arguments.begin(), wrapper.begin(), wrapper.end());
  std::vector<std::string> environment = noDisplayEnvironment(dir.path().string());
  if (!term.empty()) environment.push_back("TERM=" + term);
  std::vector<char*> argv, envp;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const int errors = ::open(stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (errors < 0) throw std::runtime_error("cannot create " + stderrPath_);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    ::dup2(slave_, STDIN_FILENO);
    ::dup2(slave_, STDOUT_FILENO);
    ::dup2(errors, STDERR_FILENO);
    // Whatever the test runner ignores or blocks, the program starts as from a shell.
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) ::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (runAs && (::setgroups(0, nullptr) != 0 || ::setgid(runAs->group) != 0 || ::setuid(runAs->user) != 0))
      ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(errors);
}

PtyProgram::~PtyProgram() {
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

termios PtyProgram::modesNow() const {
  termios now{};
  ::tcgetattr(slave_, &now);
  return now;
}

void PtyProgram::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(master_, bytes.data(), bytes.size());
    if (written <= 0) throw std::runtime_error("cannot write to the terminal");
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PtyProgram::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtyProgram::signal(int number) { ::kill(pid_, number); }

void PtyProgram::hangUp() {
  ::close(master_);
  master_ = -1;
}

void PtyProgram::readAvailable(int timeout) {
  if (master_ < 0) return;
  pollfd in{master_, POLLIN, 0};
  while (::poll(&in, 1, timeout) > 0 && (in.revents & POLLIN) != 0) {
    char buffer[8192];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) return;
    output_.append(buffer, static_cast<std::size_t>(got));
    timeout = 0;
  }
}

bool PtyProgram::readUntil(const std::function<bool(const std::string&)>& done, int milliseconds) {
  const std::int64_t until = nowMilliseconds() + milliseconds;
  while (!done(output_)) {
    if (nowMilliseconds() > until) return false;
    readAvailable(20);
  }
  return true;
}

std::optional<int> PtyProgram::waitForExit(int milliseconds) {
  const std::int64_t until = nowMilliseconds() + milliseconds;
  while (true) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exited_ = true;
      readAvailable(0);
      return status;
    }
    if (nowMilliseconds() > until) return std::nullopt;
    readAvailable(20);
    if (master_ < 0) ::usleep(20'000);
  }
}

std::u32string ShownScreen::text(int row, int fromColumn, int toColumn) const {
  std::u32string out;
  for (int column = fromColumn; column <= toColumn; ++column) out.push_back(at(row, column).character);
  return out;
}

ShownScreen parseCapture(const std::string& capture, int rows, int columns) {
  ShownScreen screen{rows, columns, std::vector<ShownCell>(static_cast<std::size_t>(rows * columns))};
  int foreground = 39, background = 49, attributes = 0;
  int row = 1, column = 1;
  std::size_t i = 0;
  while (i < capture.size()) {
    const auto byte = static_cast<unsigned char>(capture[i]);
    if (byte == '\n') {
      ++row;
      column = 1;
      ++i;
      continue;
    }
    if (byte == 0x1b) {
      const std::size_t end = capture.find('m', i);
      if (capture.compare(i, 2, "\x1b[") != 0 || end == std::string::npos) {
        throw std::runtime_error("capture: unexpected sequence " + hexOf(capture.substr(i, 12)));
      }
      std::vector<int> numbers;
      std::stringstream fields(capture.substr(i + 2, end - i - 2));
      std::string field;
      while (std::getline(fields, field, ';')) numbers.push_back(field.empty() ? 0 : std::stoi(field));
      if (numbers.empty()) numbers.push_back(0);
      for (std::size_t k = 0; k < numbers.size(); ++k) {
        const int n = numbers[k];
        if (n == 0) {
          foreground = 39;
          background = 49;
          attributes = 0;
        } else if (n == 1 || n == 4 || n == 7) {
          attributes |= n == 1 ? kShownBold : n == 4 ? kShownUnderline : kShownReverse;
        } else if (n == 22 || n == 24 || n == 27) {
          attributes &= ~(n == 22 ? kShownBold : n == 24 ? kShownUnderline : kShownReverse);
        } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97) || n == 39) {
          foreground = n;
        } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107) || n == 49) {
          background = n;
        } else if ((n == 38 || n == 48) && k + 2 < numbers.size() && numbers[k + 1] == 5) {
          const int index = numbers[k + 2];
          const int code = index < 8 ? 30 + index : index < 16 ? 90 + index - 8 : 1000 + index;
          (n == 38 ? foreground : background) = n == 38 ? code : code + 10;
          k += 2;
        } else {
          foreground = 1000 + n;  // an attribute the tool never sets: shows as a difference
        }
      }
      i = end + 1;
      continue;
    }
    std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    char32_t value = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < capture.size(); ++k) {
      value = (value << 6) | (static_cast<unsigned char>(capture[i + k]) & 0x3F);
    }
    if (row <= rows && column <= columns) {
      screen.cells[static_cast<std::size_t>((row - 1) * columns + (column - 1))] =
          ShownCell{value, foreground, background, attributes};
    }
    ++column;
    i += length;
  }
  return screen;
}

TmuxSession::TmuxSession(const TempDir& dir, int columns, int rows, const std::string& script)
    : socket_(dir / "tmux.socket"), columns_(columns), rows_(rows) {
  const std::string scriptPath = dir / "session.sh";
  std::ofstream(scriptPath) << script;
  std::string environment;
  for (const std::string& variable : noDisplayEnvironment(dir.path().string())) {
    if (variable.rfind("LC_", 0) == 0 || variable.rfind("LANG=", 0) == 0 || variable.rfind("TMUX", 0) == 0) continue;
    environment += " " + shellQuoted(variable);
  }
  // A private server without configuration; UTF-8 so that it keeps the
  // characters outside ASCII.
  shell("env -i" + environment + " LC_ALL=C.UTF-8 TERM=xterm tmux -u -S " + shellQuoted(socket_) +
        " -f /dev/null new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
        shellQuoted("sh " + shellQuoted(scriptPath)));
  tmux("set-option -g status off");
}

TmuxSession::~TmuxSession() {
  // The server may have ended with its last window already.
  const int ignored = std::system(("tmux -S " + shellQuoted(socket_) + " kill-server >/dev/null 2>&1").c_str());
  static_cast<void>(ignored);
}

std::string TmuxSession::tmux(const std::string& arguments) const {
  return shell("LC_ALL=C.UTF-8 tmux -u -S " + shellQuoted(socket_) + " " + arguments);
}

ShownScreen TmuxSession::capture() const { return parseCapture(tmux("capture-pane -p -e -N"), rows_, columns_); }

std::string TmuxSession::modes() const {
  std::string out = tmux("display-message -p '#{alternate_on} #{cursor_flag} #{mouse_any_flag} #{mouse_sgr_flag}'");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

void TmuxSession::sendBytes(std::string_view bytes) const {
  std::string hex = hexOf(bytes);
  tmux("send-keys -H " + hex);
}

void TmuxSession::sendKey(const std::string& name) const { tmux("send-keys " + name); }

void TmuxSession::paste(const std::string& text) const {
  tmux("set-buffer -b vastrel-test -- " + shellQuoted(text));
  tmux("paste-buffer -p -d -b vastrel-test");
}

int TmuxSession::panePid() const { return std::stoi(tmux("display-message -p '#{pane_pid}'")); }

std::string TmuxSession::paneTty() const {
  std::string out = tmux("display-message -p '#{pane_tty}'");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string shellOutput(const std::string& command) { return shell(command); }

int childOf(int pid) {
  const std::string children = readText("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  return children.empty() ? 0 : std::stoi(children);
}

HeadlessOutcome runHeadless(const std::vector<std::uint8_t>& image,
                            const std::function<void(HeadlessDisplay&)>& script) {
  const auto sectors = static_cast<std::int64_t>(image.size() / kSectorSize);
  testing::ProgramFixture fixture(sectors);
  for (std::int64_t sector = 0; sector < sectors; ++sector) {
    const auto from = image.begin() + sector * static_cast<std::int64_t>(kSectorSize);
    std::copy(from, from + static_cast<std::int64_t>(kSectorSize), fixture.drive.sector(sector).begin());
  }
  script(fixture.display);
  // No Esc at the end: the program settles and waits until the script has run dry.
  fixture.display.setEscapeWhenDone(false);
  try {
    fixture.run();
  } catch (const ScriptExhausted&) {
  }
  return HeadlessOutcome{fixture.display.shown(), fixture.drive.bytes()};
}

ShownCell shownCellOf(const Cell& cell) {
  const std::uint8_t code = cell.character;
  const char32_t character = code == 0 || code == 0xFF ? U' ' : kCp437ToUnicode[code];
  return ShownCell{character, kForegroundOfPc[cell.foreground & 15], kForegroundOfPc[cell.background & 15] + 10};
}

std::string differences(const ShownScreen& shown, const Grid& grid, bool charactersOnly) {
  std::ostringstream out;
  int count = 0;
  for (int row = 1; row <= shown.rows; ++row) {
    for (int column = 1; column <= shown.columns; ++column) {
      const bool inGrid = row <= kRows && column <= kColumns;
      const ShownCell wanted =
          inGrid ? shownCellOf(grid[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))]) : ShownCell{};
      const ShownCell& got = shown.at(row, column);
      if (charactersOnly ? got.character == wanted.character : got == wanted) continue;
      if (++count <= 12) {
        out << " (" << row << "," << column << "): U+" << std::hex << static_cast<unsigned long>(got.character)
            << std::dec << " " << got.foreground << "/" << got.background << " instead of U+" << std::hex
            << static_cast<unsigned long>(wanted.character) << std::dec << " " << wanted.foreground << "/"
            << wanted.background << ";";
      }
    }
  }
  if (count > 12) out << " and " << (count - 12) << " more";
  return count == 0 ? std::string() : std::to_string(count) + " cells differ:" + out.str();
}

}  // namespace vastrel::terminal_testing

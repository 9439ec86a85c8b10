// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the program started as root need of an X server, of a
// Wayland compositor and of a user who races the program:
//   vastrel-root-probe x-server LOG      listens on 127.0.0.1 (a free port,
//       its display number on stdout), and for every client that connects
//       appends to LOG the data of the authorisation it sends (hex; "-" for
//       none), then refuses it as a server does and hangs up
//   vastrel-root-probe authority FILE DISPLAY COOKIE
//       writes an X authority file with the MIT-MAGIC-COOKIE-1 COOKIE (hex)
//       for 127.0.0.1:DISPLAY
//   vastrel-root-probe compositor PATH LOG
//       listens on the Unix socket PATH ("ready" on stdout once it does), and
//       for every client appends to LOG the number of bytes it sent before it
//       hung up or was quiet for half a second, then hangs up
//   vastrel-root-probe swap PATH OTHER   exchanges the two entries
//       (renameat2 RENAME_EXCHANGE) again and again until it is killed
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

namespace {

constexpr int kFirstPort = 6000;  // display 0
constexpr const char* kCookieName = "MIT-MAGIC-COOKIE-1";
constexpr std::size_t kFamilyInternet = 0, kFamilyLocal = 256;

bool readExactly(int fd, unsigned char* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, into + done, size - done);
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

std::size_t padded(std::size_t size) { return (size + 3) & ~std::size_t{3}; }

// The connection setup of one client: its authorisation data, as hex.
std::string authorisationOf(int client) {
  unsigned char head[12];
  if (!readExactly(client, head, sizeof head)) return "?";
  const bool big = head[0] == 'B';
  const auto number = [&](int at) {
    return big ? static_cast<std::size_t>(head[at] << 8 | head[at + 1])
               : static_cast<std::size_t>(head[at + 1] << 8 | head[at]);
  };
  const std::size_t nameLength = number(6), dataLength = number(8);
  std::string rest(padded(nameLength) + padded(dataLength), '\0');
  if (!readExactly(client, reinterpret_cast<unsigned char*>(rest.data()), rest.size())) return "?";
  if (dataLength == 0) return "-";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < dataLength; ++i) {
    const auto byte = static_cast<unsigned char>(rest[padded(nameLength) + i]);
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  return hex;
}

// One line appended to the log.
void note(const char* log, const std::string& text) {
  const std::string line = text + "\n";
  const int out = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) return;
  if (::write(out, line.data(), line.size()) < 0) {
  }
  ::close(out);
}

int xServer(const char* log) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A free port above display 0's: the kernel's choice, tried until it is one.
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ntohs(address.sin_port) <= kFirstPort || ::listen(listener, 16) != 0) {
    std::perror("vastrel-root-probe x-server");
    return 1;
  }
  std::printf("%d\n", ntohs(address.sin_port) - kFirstPort);
  std::fflush(stdout);
  while (true) {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Noted before the answer, so that the note is there once the client ends.
    note(log, authorisationOf(client));
    // Failed (0), no reason, protocol 11.0, no more data.
    const unsigned char refusal[8] = {0, 0, 11, 0, 0, 0, 0, 0};
    if (::write(client, refusal, sizeof refusal) < 0) {
    }
    ::close(client);
  }
}

int compositor(const char* path, const char* log) {
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path;
  if (listener < 0 || name.size() >= sizeof address.sun_path) return 1;
  name.copy(address.sun_path, name.size());
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0) {
    std::perror("vastrel-root-probe compositor");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  while (true) {
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::size_t bytes = 0;
    pollfd wait{client, POLLIN, 0};
    char buffer[4096];
    while (::poll(&wait, 1, 500) > 0) {
      const ssize_t got = ::read(client, buffer, sizeof buffer);
      if (got <= 0) break;
      bytes += static_cast<std::size_t>(got);
    }
    note(log, std::to_string(bytes));
    ::close(client);
  }
}

void putShort(std::string& out, std::size_t value) {
  out += static_cast<char>(value >> 8 & 0xFF);
  out += static_cast<char>(value & 0xFF);
}
void putCounted(std::string& out, const std::string& bytes) {
  putShort(out, bytes.size());
  out += bytes;
}

int authority(const char* file, const std::string& display, const std::string& hex) {
  std::string cookie;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    cookie += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  // The X library names a server on 127.0.0.1 by this host's name
  // (FamilyLocal), as servers on this machine are; the address itself too.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  std::string entry;
  for (const auto& [family, address] :
       {std::pair{kFamilyLocal, std::string(host)}, std::pair{kFamilyInternet, std::string("\x7f\x00\x00\x01", 4)}}) {
    putShort(entry, family);
    putCounted(entry, address);
    putCounted(entry, display);
    putCounted(entry, kCookieName);
    putCounted(entry, cookie);
  }
  FILE* out = std::fopen(file, "wb");
  if (out == nullptr || std::fwrite(entry.data(), 1, entry.size(), out) != entry.size() || std::fclose(out) != 0) {
    std::perror(file);
    return 1;
  }
  return 0;
}

int swap(const char* path, const char* other) {
  const timespec pause{0, 50 * 1000};
  while (true) {
    if (::renameat2(AT_FDCWD, path, AT_FDCWD, other, RENAME_EXCHANGE) != 0) {
      std::perror("vastrel-root-probe swap");
      return 1;
    }
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "x-server" && argc == 3) return xServer(argv[2]);
  if (command == "compositor" && argc == 4) return compositor(argv[2], argv[3]);
  if (command == "authority" && argc == 5) return authority(argv[2], argv[3], argv[4]);
  if (command == "swap" && argc == 4) return swap(argv[2], argv[3]);
  std::fprintf(
      stderr,
      "usage: vastrel-root-probe x-server LOG | authority FILE DISPLAY COOKIE | compositor PATH LOG | swap PATH "
      "OTHER\n");
  return 2;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Drive 0 on Linux: the BIOS's first hard disk where the firmware says which
// one it is, else the disk the running system lives on, else the first disk
// that is built into the machine. An SD card or a USB stick whose name sorts
// first must never become drive 0 by its name alone.
#include "platform/linux/linux_drive0.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "model/mbr.h"

namespace vastrel {

namespace {

namespace fs = std::filesystem;

// Device-mapper over md over partitions is three levels; anything deeper than
// this is a loop in a broken tree.
constexpr int kMaxStackDepth = 16;

// The first line of a sysfs attribute, without its line break; empty when it
// cannot be read. Through the C library's streams: a C++ file stream would
// set up the C++ locales, a good part of the program's memory.
std::string attribute(const fs::path& file) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "re"), std::fclose);
  std::string line;
  if (!in) return line;
  for (int c = 0; (c = std::fgetc(in.get())) != EOF && c != '\n';) line.push_back(static_cast<char>(c));
  return line;
}

bool isPresent(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// The names of the whole disks under sys/block, in byte-wise name order.
std::vector<std::string> wholeDisks(const fs::path& sys) {
  std::vector<std::string> disks;
  std::error_code error;
  fs::directory_iterator entries(sys / "block", error);
  if (error) return disks;
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) return {};
    const std::string name = entries->path().filename().string();
    if (name.starts_with("sr") || name.starts_with("fd")) continue;
    // Whole disks backed by hardware have a `device` link; loop, ram, zram,
    // device-mapper, md and nbd devices do not.
    if (isPresent(entries->path() / "device")) disks.push_back(name);
  }
  // std::string compares as unsigned bytes: a plain byte-wise name order.
  std::sort(disks.begin(), disks.end());
  return disks;
}

// sysfs writes a '/' in a device name as '!' (cciss!c0d0 is /dev/cciss/c0d0).
std::string devicePathOf(std::string name) {
  std::replace(name.begin(), name.end(), '!', '/');
  return "/dev/" + name;
}

bool isWholeDisk(const std::vector<std::string>& disks, const std::string& name) {
  return std::find(disks.begin(), disks.end(), name) != disks.end();
}

// EDD writes the signature as 0x followed by eight hex digits.
std::optional<std::uint32_t> firmwareSignature(const fs::path& sys) {
  const std::string text = attribute(sys / "firmware" / "edd" / "int13_dev80" / "mbr_signature");
  if (!text.starts_with("0x") || text.size() == 2) return std::nullopt;
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data() + 2, end, value, 16);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<std::string> byFirmware(const Drive0Sources& sources, const std::vector<std::string>& disks) {
  const std::optional<std::uint32_t> signature = firmwareSignature(sources.sys);
  // A zero signature is what every blank disk carries: it tells nothing.
  if (!signature || *signature == 0 || !sources.readSectorZero) return std::nullopt;
  std::optional<std::string> found;
  for (const std::string& name : disks) {
    Sector sector{};
    if (!sources.readSectorZero(devicePathOf(name), sector)) continue;
    if (Mbr(sector).diskSignature() != *signature) continue;
    if (found) return std::nullopt;  // two disks carry it: the firmware's answer is not unique
    found = name;
  }
  return found;
}

// Adds to `found` the whole disks that the block device at `device` (its
// directory under sys/devices) lies on; false when it lies on anything else.
bool disksUnder(const fs::path& device, int depth, std::set<std::string>& found) {
  if (depth > kMaxStackDepth) return false;
  std::error_code error;
  fs::path node = fs::canonical(device, error);
  if (error) return false;
  if (isPresent(node / "partition")) node = node.parent_path();
  bool hasSlaves = false;
  fs::directory_iterator slaves(node / "slaves", error);
  if (!error) {
    for (const fs::directory_iterator end; slaves != end; slaves.increment(error)) {
      if (error || !disksUnder(slaves->path(), depth + 1, found)) return false;
      hasSlaves = true;
    }
  }
  if (hasSlaves) return true;
  if (!isPresent(node / "device")) return false;  // a loop, ram or nbd device: no disk
  found.insert(node.filename().string());
  return true;
}

std::optional<std::string> byRootFileSystem(const Drive0Sources& sources, const std::vector<std::string>& disks) {
  if (!sources.rootDevice) return std::nullopt;
  const fs::path entry = fs::path(sources.sys) / "dev" / "block" /
                         (std::to_string(sources.rootDevice->major) + ":" + std::to_string(sources.rootDevice->minor));
  std::set<std::string> found;
  if (!disksUnder(entry, 0, found) || found.size() != 1) return std::nullopt;
  const std::string& name = *found.begin();
  if (!isWholeDisk(disks, name)) return std::nullopt;
  return name;
}

// True when the disk's device path runs through a USB or MMC host.
bool attachedThroughUsbOrMmc(const fs::path& sys, const std::string& name) {
  std::error_code error;
  const fs::path device = fs::canonical(sys / "block" / name / "device", error);
  if (error) return true;  // nowhere to be seen: not trusted as built in
  const fs::path devices = fs::canonical(sys, error) / "devices";
  if (error) return true;
  for (const fs::path& part : device.lexically_relative(devices)) {
    const std::string component = part.string();
    if (component.starts_with("usb") || component.starts_with("mmc")) return true;
  }
  return false;
}

std::optional<std::string> byFirstFixedDisk(const Drive0Sources& sources, const std::vector<std::string>& disks) {
  const fs::path sys = sources.sys;
  for (const std::string& name : disks) {
    if (attribute(sys / "block" / name / "removable") != "0") continue;
    if (attachedThroughUsbOrMmc(sys, name)) continue;
    return name;
  }
  return std::nullopt;
}

bool readSectorZeroOfDevice(const std::string& devicePath, std::span<std::uint8_t, kSectorSize> into) {
  int fd;
  do {
    fd = ::open(devicePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat info {};
  bool read = ::fstat(fd, &info) == 0 && S_ISBLK(info.st_mode);
  std::size_t done = 0;
  while (read && done < kSectorSize) {
    const ssize_t moved = ::pread(fd, into.data() + done, kSectorSize - done, static_cast<off_t>(done));
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0)
      read = false;
    else
      done += static_cast<std::size_t>(moved);
  }
  ::close(fd);
  return read;
}

}  // namespace

Drive0Choice findDrive0(const Drive0Sources& sources) {
  const std::vector<std::string> disks = wholeDisks(sources.sys);
  if (auto name = byFirmware(sources, disks)) return {devicePathOf(*name), Drive0Rule::kFirmware};
  if (auto name = byRootFileSystem(sources, disks)) return {devicePathOf(*name), Drive0Rule::kRootFileSystem};
  if (auto name = byFirstFixedDisk(sources, disks)) return {devicePathOf(*name), Drive0Rule::kFirstFixedDisk};
  return {};
}

Drive0Choice findDrive0OfThisMachine() {
  Drive0Sources sources{"/sys", std::nullopt, readSectorZeroOfDevice};
  struct stat root {};
  if (::stat("/", &root) == 0) sources.rootDevice = DeviceNumber{major(root.st_dev), minor(root.st_dev)};
  return findDrive0(sources);
}

}  // namespace vastrel

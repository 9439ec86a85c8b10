// SPDX-License-Identifier: GPL-3.0-or-later
// A loop device that a test attaches to an image file of its own, with or
// without partition scanning, and always detaches again. The only device it
// ever names is the one losetup printed for that image, and only once it is
// checked to be /dev/loopN (major 7) backed by that very file.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "scratch.h"

namespace vastrel::testing {

class LoopDevice {
 public:
  // Attaches `image`; null with the reason in `why` when losetup fails or
  // prints a device that is not provably ours (then nothing is detached).
  // With sectorSize, the device's logical sectors have that many bytes; with
  // readOnly, it is attached read-only (losetup --read-only).
  static std::unique_ptr<LoopDevice> attach(const std::string& image, bool partitionScanning, std::string& why,
                                            int sectorSize = 0, bool readOnly = false) {
    std::vector<std::string> command = {"losetup", "--find", "--show"};
    if (partitionScanning) command.push_back("--partscan");
    if (readOnly) command.push_back("--read-only");
    if (sectorSize != 0) command.insert(command.end(), {"--sector-size", std::to_string(sectorSize)});
    command.insert(command.end(), {"--", image});
    return attachedBy(command, image, why);
  }

  // Attaches `image` to a device name that was ours and has been detached (a
  // re-bind); fails, touching nothing, when the name is in use again.
  static std::unique_ptr<LoopDevice> attachAgain(const std::string& device, const std::string& image,
                                                 std::string& why) {
    if (!std::regex_match(device, std::regex("/dev/loop[0-9]+"))) {
      why = device + " is not a /dev/loopN path";
      return nullptr;
    }
    return attachedBy({"losetup", "--show", device, "--", image}, image, why);
  }

 private:
  static std::unique_ptr<LoopDevice> attachedBy(const std::vector<std::string>& command, const std::string& image,
                                                std::string& why) {
    std::string output;
    const int status = runCommand(command, output);
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    if (status != 0) {
      why = "losetup could not attach a loop device (" + std::to_string(status) + "): " + output;
      return nullptr;
    }
    std::smatch match;
    if (!std::regex_match(output, match, std::regex("/dev/(loop[0-9]+)"))) {
      why = "losetup printed '" + output + "', not a /dev/loopN path; left alone";
      return nullptr;
    }
    const std::string name = match[1].str();
    struct stat info {};
    if (::stat(output.c_str(), &info) != 0 || !S_ISBLK(info.st_mode) || major(info.st_rdev) != 7) {
      why = output + " is not a loop block device; left alone";
      return nullptr;
    }
    std::ifstream backing("/sys/block/" + name + "/loop/backing_file");
    std::string backingFile;
    std::getline(backing, backingFile);
    std::error_code error;
    if (std::filesystem::path(backingFile) != std::filesystem::canonical(image, error)) {
      why = output + " is backed by '" + backingFile + "', not by " + image + "; left alone";
      return nullptr;
    }
    return std::unique_ptr<LoopDevice>(new LoopDevice(output, name, info.st_rdev));
  }

 public:
  ~LoopDevice() {
    std::string why;
    if (!detach(why)) ADD_FAILURE() << why;
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  const std::string& path() const { return path_; }  // /dev/loopN
  dev_t device() const { return device_; }

  // False with the reason when losetup --detach fails; true once detached.
  bool detach(std::string& why) {
    if (detached_) return true;
    std::string output;
    const int status = runCommand({"losetup", "--detach", path_}, output);
    if (status != 0) {
      why = "losetup --detach " + path_ + " failed (" + std::to_string(status) + "): " + output;
      return false;
    }
    detached_ = true;
    return true;
  }

  // Waits until udev (where it runs) has finished with the device's events:
  // it opens new partitions to probe them, and while a partition is open the
  // kernel refuses to reread the partition table (EBUSY).
  static void settle() {
    std::string ignored;
    runCommand({"udevadm", "settle", "--timeout=10"}, ignored);  // no udevadm: nothing to wait for
  }

  // The partitions the kernel shows for the device: number -> (start, size)
  // in 512-byte sectors, from /sys/block/loopN/loopNpM.
  std::map<int, std::pair<std::uint64_t, std::uint64_t>> kernelPartitions() const {
    namespace fs = std::filesystem;
    std::map<int, std::pair<std::uint64_t, std::uint64_t>> partitions;
    const std::regex partition(name_ + "p([0-9]+)");
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/sys/block/" + name_, error)) {
      std::smatch match;
      const std::string entryName = entry.path().filename().string();
      if (!std::regex_match(entryName, match, partition)) continue;
      std::uint64_t start = 0, size = 0;
      std::ifstream(entry.path() / "start") >> start;
      std::ifstream(entry.path() / "size") >> size;
      partitions[std::stoi(match[1].str())] = {start, size};
    }
    return partitions;
  }

  // Device nodes of the kernel's partitions of the device: number -> path.
  // Where the kernel shows none (it scans no loop device, or reads no MBR),
  // partx -a adds them from the MBR; where no /dev node appears for one
  // (no devtmpfs or udev), one is made in `nodeDirectory` from its /sys entry.
  // Empty, with the reason in `why`, when the machine can make none.
  std::map<int, std::string> partitionNodes(const std::string& nodeDirectory, std::string& why) const {
    if (kernelPartitions().empty()) {
      std::string output;
      const int status = runCommand({"partx", "--add", "--", path_}, output);
      if (status != 0) {
        why = "partx --add " + path_ + " failed (" + std::to_string(status) + "): " + output;
        return {};
      }
    }
    settle();
    std::map<int, std::string> nodes;
    for (const auto& [number, extent] : kernelPartitions()) {
      const std::string name = name_ + "p" + std::to_string(number);
      std::string node = "/dev/" + name;
      if (!isNodeOf(node, partitionDevice(name))) {
        node = nodeDirectory + "/" + name;
        const dev_t device = partitionDevice(name);
        if (device == 0 || ::mknod(node.c_str(), S_IFBLK | 0600, device) != 0 || !isNodeOf(node, device)) {
          why = "no device node for " + name + " could be made";
          return {};
        }
      }
      nodes[number] = node;
    }
    if (nodes.empty()) why = "the kernel shows no partitions of " + path_ + ", even after partx --add";
    return nodes;
  }

 private:
  // The device number of partition `name` (loopNpM), from /sys; 0 when unknown.
  dev_t partitionDevice(const std::string& name) const {
    std::ifstream numbers("/sys/block/" + name_ + "/" + name + "/dev");
    unsigned majorNumber = 0;
    unsigned minorNumber = 0;
    char colon = 0;
    if (!(numbers >> majorNumber >> colon >> minorNumber) || colon != ':') return 0;
    return makedev(majorNumber, minorNumber);
  }
  static bool isNodeOf(const std::string& node, dev_t device) {
    struct stat info {};
    return device != 0 && ::stat(node.c_str(), &info) == 0 && S_ISBLK(info.st_mode) && info.st_rdev == device;
  }

  LoopDevice(std::string path, std::string name, dev_t device)
      : path_(std::move(path)), name_(std::move(name)), device_(device) {}
  std::string path_;
  std::string name_;
  dev_t device_;
  bool detached_ = false;
};

}  // namespace vastrel::testing

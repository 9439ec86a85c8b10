// SPDX-License-Identifier: GPL-3.0-or-later
// Which disk of a Linux machine is drive 0, from what sysfs and the firmware
// say about the machine's disks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "disk/raw_drives.h"

namespace vastrel {

// The rules, in the order they are tried; the first that gives a disk counts.
enum class Drive0Rule {
  kNone,            // no rule gave a disk: drive 0 cannot be read
  kFirmware,        // the BIOS's drive 0x80, by the MBR signature EDD reports
  kRootFileSystem,  // the one whole disk under the root file system
  kFirstFixedDisk,  // the first fixed, internally attached whole disk by name
};

struct Drive0Choice {
  std::string path;  // /dev/NAME; empty with Drive0Rule::kNone
  Drive0Rule rule = Drive0Rule::kNone;
};

struct DeviceNumber {
  unsigned major = 0;
  unsigned minor = 0;
};

// Reads sector 0 of the block device at devicePath, only for reading; false
// when it cannot.
using SectorZeroReader = std::function<bool(const std::string& devicePath, std::span<std::uint8_t, kSectorSize> into)>;

struct Drive0Sources {
  std::string sys;                         // the sysfs root, normally /sys
  std::optional<DeviceNumber> rootDevice;  // the device of /, when known
  SectorZeroReader readSectorZero;         // used by the firmware rule only
};

// Drive 0, by the first of these rules that gives a disk:
//  1. firmware: sys/firmware/edd/int13_dev80/mbr_signature names a signature
//     other than 0, and exactly one whole disk has it in its sector 0;
//  2. rootFileSystem: sys/dev/block/MAJOR:MINOR of the root device, followed
//     from a partition to its disk and through the slaves of device-mapper
//     and md devices, ends at exactly one whole disk and at nothing else;
//  3. firstFixedDisk: the first whole disk in byte-wise name order whose
//     `removable` is 0 and whose `device` is not attached through USB or MMC
//     (SD cards sit on the MMC bus).
// Whole disks are the entries of sys/block that have a `device` (not loop,
// ram, zram, dm, md or nbd devices), leaving out optical (sr*) and floppy
// (fd*) drives. Nothing but sysfs files is opened, except through
// readSectorZero.
Drive0Choice findDrive0(const Drive0Sources& sources);

// This machine: /sys, the device of /, and sector 0 read from /dev.
Drive0Choice findDrive0OfThisMachine();

}  // namespace vastrel

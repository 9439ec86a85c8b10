// SPDX-License-Identifier: GPL-3.0-or-later
// Raw sector transfers on Windows: one CreateFileA (its identity checked) for
// a whole hold or per call, SetFilePointer to the 64-bit byte offset, a
// ReadFile of whole sectors or a WriteFile of one logical sector (followed by
// FlushFileBuffers), and CloseHandle.
#include "platform/win32/win32_drives.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace vastrel {
namespace {

constexpr auto kSectorBytes = static_cast<std::int64_t>(kSectorSize);

// The transfer goes through a page-aligned buffer of its own: raw disk devices
// may refuse buffers that are not aligned, and a failed read leaves the
// caller's buffer as it was.
constexpr std::size_t kPageSize = 4096;
struct alignas(kPageSize) AlignedPage {
  std::uint8_t bytes[kPageSize];
};
// Room on a page boundary for `length` bytes.
std::unique_ptr<AlignedPage[]> alignedRoom(std::size_t length) {
  return std::make_unique_for_overwrite<AlignedPage[]>((length + kPageSize - 1) / kPageSize);
}

// The path of `drive` when the drive number and the offset can name a sector
// at all; null otherwise, and then nothing is opened.
const std::string* pathFor(const std::vector<std::string>& paths, std::int32_t drive, std::int64_t byteOffset,
                           std::int64_t length) {
  if (drive < 0 || static_cast<std::size_t>(drive) >= paths.size()) return nullptr;
  if (byteOffset < 0 || byteOffset > std::numeric_limits<std::int64_t>::max() - length) return nullptr;
  return &paths[static_cast<std::size_t>(drive)];
}

// Open for reading and writing (or reading only), sharing both with other programs.
HANDLE openShared(const std::string& path, bool readOnly) {
  return ::CreateFileA(path.c_str(), readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Moves the file pointer to the byte offset from the start; false when the
// call fails or the pointer ends anywhere else.
bool positionAt(HANDLE handle, std::int64_t byteOffset) {
  const OffsetHalves halves = splitOffset(byteOffset);
  LONG high = halves.high;
  // A low half of 0xFFFFFFFF is a valid result: only the error code tells.
  ::SetLastError(NO_ERROR);
  const DWORD low = ::SetFilePointer(handle, static_cast<LONG>(halves.low), &high, FILE_BEGIN);
  if (low == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR) return false;
  return low == halves.low && high == halves.high;
}

bool isDevicePath(const std::string& path) { return path.starts_with("\\\\.\\"); }

// The serial number the storage driver reports for a device, empty when it
// reports none.
std::string deviceSerial(HANDLE handle) {
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  std::vector<char> answer(4096, 0);
  DWORD returned = 0;
  if (::DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, answer.data(),
                        static_cast<DWORD>(answer.size()), &returned, nullptr) == 0 ||
      returned < sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
    return "";
  }
  const auto* descriptor = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(answer.data());
  const DWORD at = descriptor->SerialNumberOffset;
  if (at == 0 || at >= returned) return "";
  std::string serial;
  for (DWORD i = at; i < returned && answer[i] != '\0'; ++i) serial.push_back(answer[i]);
  return serial;
}

// What tells one disk or file from another behind the same path; empty when
// nothing can be told.
std::string identityOf(HANDLE handle, const std::string& path) {
  if (!isDevicePath(path)) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handle, &info) == 0) return "";
    return "file " + std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
           std::to_string(info.nFileIndexLow);
  }
  const std::string serial = deviceSerial(handle);
  if (!serial.empty()) return "serial " + serial;
  // No serial: the size is what tells another disk here.
  GET_LENGTH_INFORMATION length{};
  DWORD returned = 0;
  if (::DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &returned, nullptr) ==
      0) {
    return "";
  }
  return "size " + std::to_string(length.Length.QuadPart);
}

bool validDrive(const std::vector<std::string>& paths, std::int32_t drive) {
  return drive >= 0 && static_cast<std::size_t>(drive) < paths.size();
}

// The error code of the call that just failed, as a failure takes it.
std::uint32_t lastError() { return static_cast<std::uint32_t>(::GetLastError()); }

// A drive number that names no drive.
Failure noSuchDrive() { return Failure(Failed::kOpen, ERROR_FILE_NOT_FOUND); }

}  // namespace

std::string physicalDrivePath(int n) { return "\\\\.\\PhysicalDrive" + std::to_string(n); }

OffsetHalves splitOffset(std::int64_t byteOffset) {
  const auto offset = static_cast<std::uint64_t>(byteOffset);
  return OffsetHalves{static_cast<std::uint32_t>(offset & 0xFFFFFFFFu), static_cast<std::int32_t>(offset >> 32)};
}

Win32Drives::Win32Drives(std::vector<std::string> devicePaths, Access access)
    : devicePaths_(std::move(devicePaths)),
      access_(access),
      noted_(devicePaths_.size()),
      held_(devicePaths_.size(), Held{0, INVALID_HANDLE_VALUE}) {}

Win32Drives::~Win32Drives() {
  for (const Held& held : held_) {
    if (held.handle != INVALID_HANDLE_VALUE) ::CloseHandle(held.handle);
  }
}

void* Win32Drives::heldHandle(std::int32_t drive) const {
  return validDrive(devicePaths_, drive) ? held_[static_cast<std::size_t>(drive)].handle : INVALID_HANDLE_VALUE;
}

Result<void> Win32Drives::beginReading(std::int32_t drive) {
  if (!validDrive(devicePaths_, drive)) return noSuchDrive();
  Held& held = held_[static_cast<std::size_t>(drive)];
  if (held.holds++ > 0) {
    if (held.handle != INVALID_HANDLE_VALUE) return {};
    return Failure(Failed::kOpen);  // the outermost hold's open failed
  }
  const Result<void*> handle = openChecked(drive, false);
  if (!handle) return handle.failure();
  held.handle = *handle;
  return {};
}

void Win32Drives::endReading(std::int32_t drive) {
  if (!validDrive(devicePaths_, drive)) return;
  Held& held = held_[static_cast<std::size_t>(drive)];
  if (held.holds == 0 || --held.holds > 0) return;
  if (held.handle != INVALID_HANDLE_VALUE) ::CloseHandle(held.handle);
  held.handle = INVALID_HANDLE_VALUE;
}

Result<void*> Win32Drives::openChecked(std::int32_t drive, bool forWriting) const {
  if (!validDrive(devicePaths_, drive)) return noSuchDrive();
  const auto at = static_cast<std::size_t>(drive);
  const Noted& noted = noted_[at];
  if (noted.taken && !noted.known) return Failure(Failed::kUnidentified);
  const HANDLE handle = openShared(devicePaths_[at], !forWriting);
  if (handle == INVALID_HANDLE_VALUE) return Failure(Failed::kOpen, lastError());
  if (noted.taken && identityOf(handle, devicePaths_[at]) != noted.identity) {
    ::CloseHandle(handle);
    return Failure(Failed::kReplaced);
  }
  return static_cast<void*>(handle);
}

Result<void> Win32Drives::rememberIdentity(std::int32_t drive) {
  if (!validDrive(devicePaths_, drive)) return noSuchDrive();
  Noted& noted = noted_[static_cast<std::size_t>(drive)];
  noted = Noted{};
  const HANDLE held = heldHandle(drive);
  const Result<void*> handle = held != INVALID_HANDLE_VALUE ? Result<void*>(held) : openChecked(drive, false);
  Failure unidentified(Failed::kUnidentified);
  if (handle) {
    noted.identity = identityOf(*handle, devicePaths_[static_cast<std::size_t>(drive)]);
    if (noted.identity.empty()) unidentified.systemError = lastError();
    if (*handle != held) ::CloseHandle(*handle);
  }
  noted.taken = true;
  noted.known = !noted.identity.empty();
  if (!handle) return handle.failure();
  if (!noted.known) return unidentified;
  return {};
}

Result<std::int64_t> Win32Drives::logicalSectorSize(std::int32_t drive) {
  const HANDLE held = heldHandle(drive);
  const Result<void*> opened = held != INVALID_HANDLE_VALUE ? Result<void*>(held) : openChecked(drive, false);
  if (!opened) return opened.failure();
  const HANDLE handle = *opened;
  Result<std::int64_t> size = kSectorBytes;  // an image file holds 512-byte sectors
  if (isDevicePath(devicePaths_[static_cast<std::size_t>(drive)])) {
    DISK_GEOMETRY_EX geometry{};
    DWORD returned = 0;
    if (::DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof geometry, &returned,
                          nullptr) != 0) {
      size = static_cast<std::int64_t>(geometry.Geometry.BytesPerSector);
    } else {
      size = Failure(Failed::kSectorSize, lastError());
    }
  }
  if (handle != held) ::CloseHandle(handle);
  return size;
}

std::int64_t Win32Drives::sizeInBytes(std::int32_t drive) {
  const HANDLE held = heldHandle(drive);
  const Result<void*> opened = held != INVALID_HANDLE_VALUE ? Result<void*>(held) : openChecked(drive, false);
  if (!opened) return -1;
  const HANDLE handle = *opened;
  std::int64_t size = -1;
  GET_LENGTH_INFORMATION length{};
  DWORD returned = 0;
  LARGE_INTEGER fileSize{};
  if (isDevicePath(devicePaths_[static_cast<std::size_t>(drive)])) {
    if (::DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &returned, nullptr) !=
        0) {
      size = length.Length.QuadPart;
    }
  } else if (::GetFileSizeEx(handle, &fileSize) != 0) {
    size = fileSize.QuadPart;
  }
  if (handle != held) ::CloseHandle(handle);
  return size;
}

bool Win32Drives::readOnly(std::int32_t drive) {
  if (!validDrive(devicePaths_, drive)) return false;
  const std::string& path = devicePaths_[static_cast<std::size_t>(drive)];
  if (isDevicePath(path)) {
    const HANDLE held = heldHandle(drive);
    const Result<void*> opened = held != INVALID_HANDLE_VALUE ? Result<void*>(held) : openChecked(drive, false);
    if (!opened) return false;
    const HANDLE handle = *opened;
    DWORD returned = 0;
    const bool writable =
        ::DeviceIoControl(handle, IOCTL_DISK_IS_WRITABLE, nullptr, 0, nullptr, 0, &returned, nullptr) != 0;
    const bool protectedMedium = !writable && ::GetLastError() == ERROR_WRITE_PROTECT;
    if (handle != held) ::CloseHandle(handle);
    return protectedMedium;
  }
  // A file: whether it opens for writing (nothing is written).
  const HANDLE writer = openShared(path, false);
  if (writer != INVALID_HANDLE_VALUE) {
    ::CloseHandle(writer);
    return false;
  }
  const DWORD code = ::GetLastError();
  return code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT;
}

Result<void> Win32Drives::lockDrive(std::int32_t drive, LockWait /*wait*/) {
  if (!validDrive(devicePaths_, drive)) return noSuchDrive();
  return {};
}

void Win32Drives::unlockDrive(std::int32_t /*drive*/) {}

Result<void> Win32Drives::readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t> into) {
  const std::int64_t sector = byteOffset / kSectorBytes;
  const Failure refused(Failed::kRead, ERROR_INVALID_PARAMETER, sector);
  if (into.empty() || into.size() % kSectorSize != 0 || into.size() > std::numeric_limits<DWORD>::max()) {
    return refused;
  }
  const std::string* path = pathFor(devicePaths_, drive, byteOffset, static_cast<std::int64_t>(into.size()));
  if (path == nullptr) return refused;
  const HANDLE held = heldHandle(drive);
  const Result<void*> opened = held != INVALID_HANDLE_VALUE ? Result<void*>(held) : openChecked(drive, false);
  if (!opened) return opened.failure();
  const HANDLE handle = *opened;
  const std::unique_ptr<AlignedPage[]> buffer = alignedRoom(into.size());
  DWORD moved = 0;
  // A read that stops short (at the end of a file or device) is a failure,
  // at the sector where it stopped.
  const auto length = static_cast<DWORD>(into.size());
  Result<void> read;
  if (!positionAt(handle, byteOffset) || ::ReadFile(handle, buffer[0].bytes, length, &moved, nullptr) == 0) {
    read = Failure(Failed::kRead, lastError(), sector);
  } else if (moved != length) {
    read = Failure(Failed::kPastEnd, 0, sector + static_cast<std::int64_t>(moved / kSectorSize));
  }
  if (handle != held) ::CloseHandle(handle);  // Nothing was changed, so a failed close loses nothing.
  if (read) std::copy_n(buffer[0].bytes, into.size(), into.begin());
  return read;
}

Result<void> Win32Drives::writeAt(std::int32_t drive, std::int64_t byteOffset, std::span<const std::uint8_t> from) {
  const std::int64_t sector = byteOffset / kSectorBytes;
  if (from.empty() || from.size() % kSectorSize != 0 || from.size() > std::numeric_limits<DWORD>::max()) {
    return Failure(Failed::kWrite, ERROR_INVALID_PARAMETER, sector);
  }
  const auto length = static_cast<DWORD>(from.size());
  const std::string* path = pathFor(devicePaths_, drive, byteOffset, static_cast<std::int64_t>(length));
  if (path == nullptr) return Failure(Failed::kWrite, ERROR_INVALID_PARAMETER, sector);
  if (access_ == Access::kReadOnly) return Failure(Failed::kReadOnly, 0, sector);
  const Result<void*> opened = openChecked(drive, true);
  if (!opened) return opened.failure();
  const HANDLE handle = *opened;
  const std::unique_ptr<AlignedPage[]> buffer = alignedRoom(from.size());
  std::copy(from.begin(), from.end(), buffer[0].bytes);
  DWORD moved = 0;
  // Success only once the whole sector is on stable storage.
  Result<void> durable;
  if (!positionAt(handle, byteOffset) || ::WriteFile(handle, buffer[0].bytes, length, &moved, nullptr) == 0) {
    durable = Failure(Failed::kWrite, lastError(), sector);
  } else if (moved != length) {
    durable = Failure(Failed::kWrite, 0, sector);
  } else if (::FlushFileBuffers(handle) == 0) {
    durable = Failure(Failed::kWrite, lastError(), sector);
  }
  if (::CloseHandle(handle) == 0 && durable) durable = Failure(Failed::kWrite, lastError(), sector);
  return durable;
}

}  // namespace vastrel

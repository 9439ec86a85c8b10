// SPDX-License-Identifier: GPL-3.0-or-later
// The read-only disk on Windows: CreateFileA with GENERIC_READ only (sharing
// reading and writing), the geometry of a device from
// IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, the size of a file from GetFileSizeEx,
// and ReadFile of whole sectors through an aligned buffer.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <string>

#include "disk/read_only_disk.h"
#include "driver/win32_messages.h"

namespace vastrel {

namespace {

struct alignas(4096) AlignedSector {
  std::uint8_t bytes[kSectorSize];
};

class Win32ReadOnlyDisk : public ReadOnlyDisk {
 public:
  Win32ReadOnlyDisk(HANDLE handle, std::uint32_t sectorSize, std::int64_t bytes)
      : handle_(handle), sectorSize_(sectorSize), bytes_(bytes) {}
  ~Win32ReadOnlyDisk() override { ::CloseHandle(handle_); }
  Win32ReadOnlyDisk(const Win32ReadOnlyDisk&) = delete;
  Win32ReadOnlyDisk& operator=(const Win32ReadOnlyDisk&) = delete;

  std::uint32_t logicalSectorSize() const override { return sectorSize_; }
  std::int64_t sizeInBytes() const override { return bytes_; }
  std::string lastError() const override { return error_; }

  bool readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t, kSectorSize> into) override {
    if (drive != 0 || byteOffset < 0) {
      error_ = systemMessage(ERROR_INVALID_PARAMETER);
      return false;
    }
    LARGE_INTEGER offset{};
    offset.QuadPart = byteOffset;
    AlignedSector buffer{};
    DWORD moved = 0;
    if (::SetFilePointerEx(handle_, offset, nullptr, FILE_BEGIN) == 0 ||
        ::ReadFile(handle_, buffer.bytes, static_cast<DWORD>(kSectorSize), &moved, nullptr) == 0) {
      error_ = systemMessage(::GetLastError());
      return false;
    }
    if (moved != kSectorSize) {
      error_ = "it ends before that sector";
      return false;
    }
    std::copy(std::begin(buffer.bytes), std::end(buffer.bytes), into.begin());
    return true;
  }

 private:
  HANDLE handle_;
  std::uint32_t sectorSize_;
  std::int64_t bytes_;
  std::string error_;
};

}  // namespace

std::unique_ptr<ReadOnlyDisk> openReadOnlyDisk(const std::string& path, std::string& error) {
  const HANDLE handle =
      ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = systemMessage(::GetLastError());
    return nullptr;
  }
  // A device answers with its geometry; a file has 512-byte sectors and its size.
  DISK_GEOMETRY_EX geometry{};
  DWORD returned = 0;
  if (::DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY_EX, nullptr, 0, &geometry, sizeof geometry, &returned,
                        nullptr) != 0) {
    return std::make_unique<Win32ReadOnlyDisk>(handle, geometry.Geometry.BytesPerSector, geometry.DiskSize.QuadPart);
  }
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(handle, &size) == 0) {
    error = systemMessage(::GetLastError());
    ::CloseHandle(handle);
    return nullptr;
  }
  return std::make_unique<Win32ReadOnlyDisk>(handle, static_cast<std::uint32_t>(kSectorSize), size.QuadPart);
}

}  // namespace vastrel

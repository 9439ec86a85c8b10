// Raw sector transfers on Windows: per call one CreateFileA, one SetFilePointer
// to the 64-bit byte offset, one 512-byte ReadFile or WriteFile (followed by
// FlushFileBuffers) and one CloseHandle.
#include "disk/win32_drives.h"

#include <windows.h>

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
struct alignas(4096) AlignedSector {
  std::uint8_t bytes[kSectorSize];
};

// The path of `drive` when the drive number and the offset can name a sector
// at all; null otherwise, and then nothing is opened.
const std::string* pathFor(const std::vector<std::string>& paths, std::int32_t drive, std::int64_t byteOffset) {
  if (drive < 0 || static_cast<std::size_t>(drive) >= paths.size()) return nullptr;
  if (byteOffset < 0 || byteOffset > std::numeric_limits<std::int64_t>::max() - kSectorBytes) return nullptr;
  return &paths[static_cast<std::size_t>(drive)];
}

// Open for reading and writing, sharing both with other programs.
HANDLE openForReadAndWrite(const std::string& path) {
  return ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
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

}  // namespace

std::string physicalDrivePath(int n) { return "\\\\.\\PhysicalDrive" + std::to_string(n); }

OffsetHalves splitOffset(std::int64_t byteOffset) {
  const auto offset = static_cast<std::uint64_t>(byteOffset);
  return OffsetHalves{static_cast<std::uint32_t>(offset & 0xFFFFFFFFu), static_cast<std::int32_t>(offset >> 32)};
}

Win32Drives::Win32Drives(std::vector<std::string> devicePaths) : devicePaths_(std::move(devicePaths)) {}

bool Win32Drives::readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t, kSectorSize> into) {
  const std::string* path = pathFor(devicePaths_, drive, byteOffset);
  if (path == nullptr) return false;
  const HANDLE handle = openForReadAndWrite(*path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const auto buffer = std::make_unique<AlignedSector>();
  DWORD moved = 0;
  // A read that stops short (at the end of a file or device) is a failure.
  const bool read = positionAt(handle, byteOffset) &&
                    ::ReadFile(handle, buffer->bytes, static_cast<DWORD>(kSectorSize), &moved, nullptr) != 0 &&
                    moved == kSectorSize;
  ::CloseHandle(handle);  // Nothing was changed, so a failed close loses nothing.
  if (read) std::copy(std::begin(buffer->bytes), std::end(buffer->bytes), into.begin());
  return read;
}

bool Win32Drives::writeAt(std::int32_t drive, std::int64_t byteOffset,
                          std::span<const std::uint8_t, kSectorSize> from) {
  const std::string* path = pathFor(devicePaths_, drive, byteOffset);
  if (path == nullptr) return false;
  const HANDLE handle = openForReadAndWrite(*path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const auto buffer = std::make_unique<AlignedSector>();
  std::copy(from.begin(), from.end(), buffer->bytes);
  DWORD moved = 0;
  // Success only once the whole sector is on stable storage.
  bool durable = positionAt(handle, byteOffset) &&
                 ::WriteFile(handle, buffer->bytes, static_cast<DWORD>(kSectorSize), &moved, nullptr) != 0 &&
                 moved == kSectorSize && ::FlushFileBuffers(handle) != 0;
  if (::CloseHandle(handle) == 0) durable = false;
  return durable;
}

}  // namespace vastrel

// The platform side of sector access: the physical drives as raw devices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vastrel {

inline constexpr std::size_t kSectorSize = 512;

class RawDrives {
 public:
  virtual ~RawDrives() = default;
  // Each call opens the drive for reading and writing, moves exactly one
  // sector at the byte offset and closes the drive again. The result says
  // whether the whole sector moved; a write succeeds only once the data is on
  // stable storage. On failure `into` may hold anything: callers read into a
  // scratch buffer.
  virtual bool readAt(std::int32_t drive, std::int64_t byteOffset, std::span<std::uint8_t, kSectorSize> into) = 0;
  virtual bool writeAt(std::int32_t drive, std::int64_t byteOffset,
                       std::span<const std::uint8_t, kSectorSize> from) = 0;
};

}  // namespace vastrel

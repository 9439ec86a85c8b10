// SPDX-License-Identifier: GPL-3.0-or-later
// What kept a call from its end, as one value from the drive up: what
// failed, the system's error of the call that failed (taken there, before
// any later call can change it) and the sector where a transfer stopped.
// The platform makes it; the screen turns it into its message, the
// command line into a line that names the file and the reason. A result is
// a value or the failure that took its place.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vastrel {

enum class Failed : std::uint8_t {
  // The disk (a device or an image file).
  kOpen,          // it could not be opened
  kNotADisk,      // its path names neither a disk nor, where files are accepted, a regular file
  kUnidentified,  // nothing that tells it from another disk could be learnt
  kReplaced,      // another disk or file stands behind its path than the one noted at start-up
  kSectorSize,    // its logical sector size cannot be learnt
  kBusy,          // another program kept its lock for the whole wait
  kLock,          // its lock could not be taken
  kRead,          // a read failed
  kPastEnd,       // a read reached past the end of the disk or file
  kWrite,         // a write failed, or did not reach stable storage
  kNotWritten,    // a write reached stable storage, yet the sector read back other than written
  kReadOnly,      // it is open for reading only: nothing is written
  // The files --export writes (`path` names the file or folder).
  kFolder,     // the folder could not be opened
  kLink,       // a symbolic link leads to the folder (`path`: the link, when it is not the folder itself)
  kDotLast,    // the folder's path ends in "." or ".." after a folder's name
  kExists,     // the file exists already
  kCreate,     // the file could not be created
  kFileWrite,  // the file could not be written, flushed to stable storage or closed
  // The window.
  kLibrary,  // a library could not be loaded or lacks a call (`words`: the loader's)
  kWindow,   // the window could not be opened (`words`: the window system's, where it gives no number)
};

struct Failure {
  Failure() = default;
  explicit Failure(Failed failed, std::uint32_t error = 0, std::optional<std::int64_t> at = std::nullopt)
      : what(failed), systemError(error), sector(at) {}
  // The same failure, of the file or folder at `file`.
  Failure about(std::string file) const {
    Failure failure = *this;
    failure.path = std::move(file);
    return failure;
  }
  // The same failure, in the system's own words.
  Failure saying(std::string systemWords) const {
    Failure failure = *this;
    failure.words = std::move(systemWords);
    return failure;
  }

  Failed what = Failed::kRead;
  // The system's error number of the call that failed (errno on Linux,
  // GetLastError on Windows); 0 when it set none (a transfer that stopped
  // short, a check of the program's own).
  std::uint32_t systemError = 0;
  // The sector a transfer stopped at, where one did.
  std::optional<std::int64_t> sector;
  // The file or folder it concerns when that is not the disk itself.
  std::string path;
  // The system's own words where it gives them instead of a number.
  std::string words;

  bool operator==(const Failure&) const = default;
};

// The system's own words for one of its error numbers: the platform gives
// them (strerror, FormatMessage).
using SystemWords = std::function<std::string(std::uint32_t systemError)>;

// A T, or the failure that took its place. True when it holds a T.
template <typename T>
class Result {
 public:
  Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}            // NOLINT(google-explicit-constructor)
  Result(Failure failure) : held_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT(google-explicit-constructor)

  explicit operator bool() const { return held_.index() == 0; }
  T& operator*() { return std::get<0>(held_); }
  const T& operator*() const { return std::get<0>(held_); }
  T* operator->() { return &std::get<0>(held_); }
  const T* operator->() const { return &std::get<0>(held_); }
  // Only when it holds no T.
  const Failure& failure() const { return std::get<1>(held_); }
  // The failure, or none.
  std::optional<Failure> failed() const {
    return held_.index() == 1 ? std::optional<Failure>(std::get<1>(held_)) : std::nullopt;
  }

 private:
  std::variant<T, Failure> held_;
};

// Done, or the failure that stopped it.
template <>
class Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

  explicit operator bool() const { return !failure_.has_value(); }
  // Only when it failed.
  const Failure& failure() const { return *failure_; }
  const std::optional<Failure>& failed() const { return failure_; }

 private:
  std::optional<Failure> failure_;
};

}  // namespace vastrel

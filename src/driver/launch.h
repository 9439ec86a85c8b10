// What both programs do once they know which file or device is drive 0.
#pragma once

#include <string>

namespace vastrel {

// Opens the window (status 1 with a message on stderr when that fails), then
// runs the program on drive0Path and returns its exit status.
int launch(const std::string& programName, const std::string& drive0Path);

// The device path of this machine's drive 0 (empty when no disk qualifies).
std::string drive0OfThisMachine();

}  // namespace vastrel

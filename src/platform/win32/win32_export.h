// SPDX-License-Identifier: GPL-3.0-or-later
// The files --export writes on Windows (PlatformHooks::newFiles).
#pragma once

#include <memory>

#include "listing/export_files.h"

namespace vastrel {

std::unique_ptr<NewFileSystem> win32NewFiles();

}  // namespace vastrel

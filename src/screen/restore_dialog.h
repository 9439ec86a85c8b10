// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace vastrel {

struct Program;

bool confirmRestore(Program& program);
void closeRestoreDialog(Program& program);

}  // namespace vastrel

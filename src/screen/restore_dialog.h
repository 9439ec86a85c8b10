#pragma once

#include <string_view>

namespace vastrel {

struct Program;

bool confirmRestore(Program& program);
void closeRestoreDialog(Program& program);

}  // namespace vastrel

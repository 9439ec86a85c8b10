// SPDX-License-Identifier: GPL-3.0-or-later
// The names of the partition kinds as the program shows them, on the screen
// and in the listing alike (in Dutch, as every screen text is).
#pragma once

#include <cstdint>
#include <string_view>

#include "model/mbr.h"

namespace vastrel {

inline constexpr std::string_view kPrimaryKindName = "Primaire partitie";
inline constexpr std::string_view kExtendedKindName = "Extended partitie";

// The kind's name, or empty when no name applies; of a type byte, chosen with
// the hidden bit cleared.
constexpr std::string_view kindName(PartitionKind kind) {
  switch (kind) {
    case PartitionKind::kPrimary:
      return kPrimaryKindName;
    case PartitionKind::kExtended:
      return kExtendedKindName;
    case PartitionKind::kNone:
      return {};
  }
  return {};
}
inline std::string_view kindName(std::uint8_t type) { return kindName(kindOf(type)); }

}  // namespace vastrel

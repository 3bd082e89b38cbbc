// What a replication id stands for, on both sides.
#pragma once

#include <cstdint>

enum ReplicationKind : std::uint32_t {
    kReplicationObject = 0,
    kReplicationSound = 1,
    kReplicationBody = 2,
    // A free client slot, a free server column, or an id outside the table.
    kReplicationFree = 3,
};

inline constexpr std::uint32_t kReplicationKindCount = 3;
inline constexpr std::uint32_t kReplicationKindBits = 2;

// Only objects must exist on the client: a sound or body the client cannot
// make is kept as a live id without item.
inline constexpr bool IsZero(std::uint32_t kind) { return kind == kReplicationObject; }

// One command split into words by the engine's console rules, as the game
// receives it (a model's animation key, for instance). The words belong to
// the engine and are valid only during the call that hands them over.
#pragma once

#include <cstdint>

struct QVParsedCommand {
    std::int32_t argCount = 0;
    char** args = nullptr;
};

// The game the console values (set on the command line with "+Name value")
// ask for at start-up:
//   "GameMode"    "local", "host" or "connect"; unset, a local game when
//                 "GameWorld" names a world, else none
//   "GameWorld"   the world a local or hosted game loads
//   "GameAddress" the host a connect joins (default "127.0.0.1")
//   "GamePort"    the port a host listens on or a connect joins (default:
//                 the engine's own)
#pragma once

#include <cstdint>
#include <string>

#include "qv_result.h"

class IQVClient;

enum class GameMode { None, Local, Host, Connect };

struct GameStartSettings {
    GameMode mode = GameMode::None;
    std::string world;
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;  // 0: the engine's default
};

// The settings the console values give; false, with the reason, for a value
// that cannot be read.
bool ReadGameStartSettings(const char* mode, const char* world, const char* address, const char* port,
                           GameStartSettings* settings, std::string* error);

// Starts the game; the engine's result.
QVResult StartConfiguredGame(IQVClient& client, const GameStartSettings& settings);

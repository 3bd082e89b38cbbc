// The game's request to start a session: host a game, play a local one,
// join a session a query found or connect to an address. The game fills it
// and hands it to the client interface's StartGame, which passes it on as
// it is. Natural layout (pointers are pointer-sized), fields in their
// documented order; the engine reads it by field name only.
//
// The two name fields are filled by the game with no terminator promised:
// the engine reads at most 99 characters of each. The connect data travels
// with a 16-bit length, so at most 65535 bytes of it can be sent.
#pragma once

#include <cstddef>
#include <cstdint>

// A session record of the driver's session list, opaque to the game.
struct NetSession;

enum : std::uint32_t {
    STARTGAME_HOST = 0,     // a local server that remote clients join
    STARTGAME_LOCAL = 1,    // a local server for this client alone
    STARTGAME_JOIN = 2,     // a session of the selected driver's list
    STARTGAME_CONNECT = 3,  // an address through the "internet" driver
};

inline constexpr std::uint32_t kStartGameNameChars = 100;
// What the driver's host operation reads: its own host settings record.
inline constexpr std::uint32_t kStartGameHostBlockBytes = 8272;
// The longest connect data the 16-bit length can carry.
inline constexpr std::uint32_t kStartGameMaxConnectData = 0xFFFF;

struct StartGameRequest {
    std::uint32_t type = STARTGAME_LOCAL;
    // Empty (first character 0): no world to load.
    char worldName[kStartGameNameChars] = {};
    // STARTGAME_CONNECT: the connect operation is told whether this is -1.
    std::uint32_t addressWord = 0;
    char address[kStartGameNameChars] = {};
    // STARTGAME_JOIN: the session to join.
    NetSession* session = nullptr;
    // STARTGAME_HOST: handed to the driver's host operation unchanged.
    std::uint8_t hostBlock[kStartGameHostBlockBytes] = {};
    // Copied by the local server when both are non-zero.
    const void* gameInfo = nullptr;
    std::uint32_t gameInfoLength = 0;
    // Sent to the server as the client's first message.
    const void* connectData = nullptr;
    std::uint32_t connectDataLength = 0;
};

static_assert(offsetof(StartGameRequest, type) == 0);
static_assert(offsetof(StartGameRequest, worldName) < offsetof(StartGameRequest, addressWord));
static_assert(offsetof(StartGameRequest, addressWord) < offsetof(StartGameRequest, address));
static_assert(offsetof(StartGameRequest, address) < offsetof(StartGameRequest, session));
static_assert(offsetof(StartGameRequest, session) < offsetof(StartGameRequest, hostBlock));
static_assert(offsetof(StartGameRequest, hostBlock) < offsetof(StartGameRequest, gameInfo));
static_assert(offsetof(StartGameRequest, gameInfo) < offsetof(StartGameRequest, gameInfoLength));
static_assert(offsetof(StartGameRequest, gameInfoLength) < offsetof(StartGameRequest, connectData));
static_assert(offsetof(StartGameRequest, connectData) < offsetof(StartGameRequest, connectDataLength));
static_assert(sizeof(StartGameRequest::hostBlock) == kStartGameHostBlockBytes);

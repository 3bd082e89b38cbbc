// The engine's message ids: the first 8 bits of every engine message. The
// server sends STC_ messages and reads CTS_ ones; the client the other way
// round. Both sides dispatch through tables of 256 handlers, so an id that is
// not listed here is ignored wherever it arrives.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kMessageIdBits = 8;
// What STC_PROTOCOL_VERSION carries; a client refuses any other.
inline constexpr std::uint32_t kNetProtocolVersion = 7;

// Server to client.
inline constexpr std::uint8_t STC_PROTOCOL_VERSION = 4;
inline constexpr std::uint8_t STC_UNLOAD_WORLD = 5;
inline constexpr std::uint8_t STC_LOAD_WORLD = 6;
inline constexpr std::uint8_t STC_CLIENT_OBJECT = 7;
inline constexpr std::uint8_t STC_UPDATE = 8;
inline constexpr std::uint8_t STC_UNGUARANTEED_UPDATE = 10;
inline constexpr std::uint8_t STC_CLIENT_ID = 12;
inline constexpr std::uint8_t STC_SHELL_MESSAGE = 13;
inline constexpr std::uint8_t STC_CONSOLE_VAR = 15;
inline constexpr std::uint8_t STC_GLOBAL_STATE = 16;
inline constexpr std::uint8_t STC_SFX_MESSAGE = 17;
inline constexpr std::uint8_t STC_CONTENT_TRANSFER = 23;
inline constexpr std::uint8_t STC_FILE_IDS = 24;

// Client to server.
inline constexpr std::uint8_t CTS_CONNECT_DATA = 5;
inline constexpr std::uint8_t CTS_DISCONNECT = 6;
inline constexpr std::uint8_t CTS_BANDWIDTH = 7;
inline constexpr std::uint8_t CTS_SOUNDS_DONE = 8;
inline constexpr std::uint8_t CTS_WORLD_READY = 9;
inline constexpr std::uint8_t CTS_SERVER_COMMAND = 10;
inline constexpr std::uint8_t CTS_SHELL_MESSAGE = 11;
inline constexpr std::uint8_t CTS_CONTENT_TRANSFER = 13;

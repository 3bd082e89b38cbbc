/*
 * Turns four console strings into checked settings, then builds the engine's start request from
 * them. The reader fills a local copy and hands it over only on success, so a refused value leaves
 * the caller's settings as they were. The starter copies the texts into fixed buffers, which is
 * why their lengths are limited while reading. Hosting also selects a network service before the
 * engine is asked to start.
 */
#include "game/client/game_start.h"

#include <cstdio>
#include <cstring>

#include "qv_client.h"
#include "qv_net_records.h"
#include "qv_start_game.h"

namespace {

constexpr std::uint32_t kMaxPlayers = 8;
constexpr char16_t kSessionName[] = u"Drossvale";
constexpr std::uint32_t kAddressWordAny = 0xFFFFFFFFu;

// Takes decimal digits only, so an empty text, a sign or a space fails, and the port is written
// only on success.
bool ReadPort(const char* text, std::uint16_t* port) {
    std::uint32_t value = 0;
    if (!*text) return false;
    for (const char* at = text; *at; ++at) {
        if (*at < '0' || *at > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(*at - '0');
        // Testing after every digit also rules out overflow: the value is at most 65535 before the
        // next digit, and ten times that still fits 32 bits. "65536" fails on its last digit.
        if (value > 0xFFFF) return false;
    }
    *port = static_cast<std::uint16_t>(value);
    return true;
}

// The hosting driver must be the selected one.
QVResult SelectInternetService(IQVClient& client) {
    // All four calls are checked up front, so networking is not initialised when a later step
    // could not be carried out.
    if (!client.InitNetworking || !client.GetServiceList || !client.SelectService || !client.FreeServiceList) {
        return QV_NOTINITIALIZED;
    }
    const QVResult networking = client.InitNetworking(nullptr, 0);
    if (networking != QV_OK) return networking;
    NetService* list = nullptr;
    const QVResult listed = client.GetServiceList(&list);
    if (listed != QV_OK) return listed;
    if (!list) return QV_NOTFOUND;
    // The first service listed is the one taken. Its handle is read out of the list, so the list
    // may be freed only afterwards, and it is freed whether or not the selection worked.
    const QVResult selected = client.SelectService(qv_ServiceRecord(list)->handle);
    client.FreeServiceList(list);
    return selected;
}

}  // namespace

bool ReadGameStartSettings(const char* mode, const char* world, const char* address, const char* port,
                           GameStartSettings* settings, std::string* error) {
    GameStartSettings read;
    if (world) read.world = world;
    if (address && *address) read.address = address;
    if (read.world.size() >= kStartGameNameChars || read.address.size() + 7 >= kStartGameNameChars) {
        *error = "the world or address is too long";
        return false;
    }
    // An unset or empty port stays 0, and "0" reads as the same value, so both mean the engine's
    // default.
    if (port && *port && !ReadPort(port, &read.port)) {
        *error = std::string("GamePort must be a port number, not \"") + port + "\"";
        return false;
    }
    const std::string wanted = mode ? mode : "";
    if (wanted.empty()) {
        read.mode = read.world.empty() ? GameMode::None : GameMode::Local;
    } else if (wanted == "local" || wanted == "host") {
        read.mode = wanted == "local" ? GameMode::Local : GameMode::Host;
        if (read.world.empty()) {
            *error = "GameMode " + wanted + " needs GameWorld";
            return false;
        }
    } else if (wanted == "connect") {
        read.mode = GameMode::Connect;
    } else {
        *error = "GameMode must be local, host or connect, not \"" + wanted + "\"";
        return false;
    }
    *settings = read;
    return true;
}

QVResult StartConfiguredGame(IQVClient& client, const GameStartSettings& settings) {
    // Having no game to start counts as success, and the engine is not called.
    if (settings.mode == GameMode::None) return QV_OK;
    if (!client.StartGame) return QV_NOTINITIALIZED;
    StartGameRequest request;
    switch (settings.mode) {
        case GameMode::Local:
            request.type = STARTGAME_LOCAL;
            break;
        case GameMode::Host: {
            const QVResult selected = SelectInternetService(client);
            if (selected != QV_OK) return selected;
            request.type = STARTGAME_HOST;
            // Zeroed first, because the whole struct is later copied byte for byte into the
            // request.
            QVHostSettings host{};
            host.port = settings.port;
            host.maxConnections = kMaxPlayers;
            // sizeof counts bytes and includes the terminator: nine letters and a zero, two bytes
            // each, make 20.
            std::memcpy(host.sessionName, kSessionName, sizeof(kSessionName));
            std::memcpy(request.hostBlock, &host, sizeof(host));
            break;
        }
        case GameMode::Connect: {
            if (client.AddInternetDriver) client.AddInternetDriver();  // already there is fine
            request.type = STARTGAME_CONNECT;
            request.addressWord = kAddressWordAny;
            if (settings.port) {
                std::snprintf(request.address, sizeof(request.address), "%s:%u", settings.address.c_str(),
                              static_cast<unsigned>(settings.port));
            } else {
                std::snprintf(request.address, sizeof(request.address), "%s", settings.address.c_str());
            }
            break;
        }
        case GameMode::None:
            break;
    }
    // A connecting client sends no world name of its own, even if one was configured.
    if (settings.mode != GameMode::Connect) {
        std::snprintf(request.worldName, sizeof(request.worldName), "%s", settings.world.c_str());
    }
    return client.StartGame(&request);
}

// A client manager ready for sessions: the test client module, the box world
// with its client part in the content folder and, when asked, the recording
// test server module as "GameServer.dll" with the world's server part, so a
// local game can start. Frames run on the real clock with the window active.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/interface/client_session_slots.h"
#include "client/manager/client_mgr.h"
#include "client/session/client_shell.h"
#include "core/startup/client_globals.h"
#include "net/manager/net_driver.h"
#include "net/manager/net_mgr.h"
#include "net/udp/udp_driver.h"
#include "qv_client_shell.h"
#include "qv_game_object.h"
#include "qv_start_game.h"
#include "server/clients/client_states.h"
#include "server/manager/server_mgr.h"
#include "support/print_capture.h"
#include "tests/client/support/client_fixture.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"
#include "tools/world/box_world.h"
#include "tools/world/client_world_writer.h"
#include "tools/world/world_writer.h"

inline constexpr const char* kBoxWorld = "worlds\\box.World00p";

// The box world, and the same world without its "PhysicsBsp" model.
inline std::vector<std::uint8_t> BoxWorldFile(bool withPhysicsBsp = true) {
    WorldDesc world = MakeBoxWorld(1);
    if (!withPhysicsBsp) world.models[0].name = "Floor";
    return WriteWorldFile(world);
}

inline std::vector<std::uint8_t> BoxClientWorldFile() {
    return WriteClientWorldFile(MakeClientWorld(TwoRoomSectors({{-400, -100, -400}, {400, 200, 400}}, 0)));
}

// A UDP port on 127.0.0.1 free just now: the default port may be taken on
// a shared machine, and one of the system's choice would need reading back.
inline std::uint16_t FreeLoopbackPort() {
    UdpAddress any;
    any.bytes[0] = 127;
    any.bytes[3] = 1;
    UdpAddress bound;
    const OsSocket probe = udp_CreateBoundSocket(any, &bound, false);
    EXPECT_NE(probe, kOsInvalidSocket);
    if (probe == kOsInvalidSocket) return 0;
    os_CloseSocket(probe);
    return bound.port;
}

// A host record for 127.0.0.1 on a free port.
inline NetHostInfo LoopbackHostInfo() {
    NetHostInfo info{};
    const char16_t bind[] = u"127.0.0.1";
    std::copy(std::begin(bind), std::end(bind), info.bindAddress);
    info.maxConnections = 4;
    info.port = FreeLoopbackPort();
    return info;
}

// The game of the test server module as a game lets players in: once the
// connect data came, again in every world it starts, each with a crate of
// its own to control.
inline void LetPlayersIn(ScriptedServer& game) {
    game.On("OnAddClient", [](const TestServerCall& call, std::uintptr_t*) {
        EXPECT_EQ(sm_FinishClientConnect(call.client), QV_OK);
        return false;
    });
    game.On("PostStartWorld", [](const TestServerCall&, std::uintptr_t*) {
        CountedRing<CServerClient>& clients = g_pServerMgr->GetClients();
        for (RingLink<CServerClient>* link = clients.head.next; link != &clients.head; link = link->next) {
            sm_FinishClientConnect(link->item);
        }
        return false;
    });
    game.On("OnClientEnterWorld", [](const TestServerCall&, std::uintptr_t* result) {
        ObjectCreateInfo info;
        *result = reinterpret_cast<std::uintptr_t>(
            g_pServerMgr->CreateObject(g_pServerMgr->GetClassMgr().FindClass("Crate"), info));
        return true;
    });
}

inline StartGameRequest Request(std::uint32_t type, const char* world = "") {
    StartGameRequest request;
    request.type = type;
    std::strncpy(request.worldName, world, sizeof(request.worldName) - 1);
    return request;
}

class SessionFixture : public ClientFixture {
protected:
    // The client manager started, with the content a session needs; with
    // the sample content, its archive is mounted below the content folder,
    // whose test modules shadow the sample game's.
    void SetUpSession(bool localServer = false, bool sampleContent = false) {
        SetUpClient();
        WriteContent("worlds/box.World00p", BoxWorldFile());
        WriteContent("worlds/box.WorldClient00p", BoxClientWorldFile());
        if (localServer) {
            WriteContent("GameServer.dll", ServerHarness::ModuleBytes(test_modules::kRecording));
            WriteContent("worlds/box.WorldServer00p", ServerHarness::EmptyServerWorld());
        }
        if (sampleContent) {
            std::filesystem::copy_file(ServerHarness::ModulePath("Drossvale.qvar"), folder_.Disk("sample.qvar"));
            std::ofstream(folder_.Disk("default.archcfg")) << "sample.qvar\ncontent\n";
        }
        ASSERT_EQ(Init(), QV_OK);
        g_ClientGlobals.appActive = 1;
    }
    void WriteContent(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
        const std::filesystem::path to = folder_.Disk("content/" + relative);
        std::filesystem::create_directories(to.parent_path());
        std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
    }

    QVResult Start(const StartGameRequest& request) { return cl_StartGame(&request); }
    QVResult Frame() { return manager_->Update(); }
    CClientShell* Session() const { return manager_->GetShell(); }
    CNetMgr& Net() const { return manager_->GetNetMgr(); }
    // The client's "internet" driver, made the selected one when asked.
    CNetDriver* AddInternetDriver(bool select) {
        EXPECT_EQ(Net().InitInternetDriver(), QV_OK);
        CNetDriver* const driver = Net().FindDriver("internet");
        if (driver && select) {
            EXPECT_EQ(Net().SelectService(driver->GetServiceIdentity()), QV_OK);
        }
        return driver;
    }
    // The module's OnEvent calls, as (code, value) pairs.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Events() const {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> events;
        for (const ScriptedClient::Seen& seen : script_.Calls()) {
            if (seen.name == "OnEvent") events.emplace_back(seen.words[0], seen.words[1]);
        }
        return events;
    }
};

// A remote game against a real server of this process, for the session
// tests: the server is made as a session makes its own and hosts on
// 127.0.0.1 over UDP; the test runs its frames between the client's.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include <cstring>
#include <string>

#include "client/session/local_server.h"
#include "tests/client/support/session_fixture.h"

// The client reaches the server over UDP by address. The world
// comes through the server's messages, is read from the world files (the
// session is not local), and the player is put in it once the client says
// it is ready.
class HostedServerSession : public SessionFixture {
protected:
    void SetUp() override {
        SetUpSession(true);
        LetPlayersIn(game_);
        ASSERT_EQ(cl_CreateServerMgr(true, Net().GetAppGuid(), &server_), QV_OK);
        ASSERT_TRUE(server_->LoadServerObjects());
        CNetDriver* const driver = server_->GetNetMgr().AddDriver("internet");
        ASSERT_NE(driver, nullptr);
        info_ = LoopbackHostInfo();
        ASSERT_NE(info_.port, 0u);
        ASSERT_EQ(driver->HostSession(&info_), QV_OK);
        ASSERT_EQ(server_->LoadWorldFile("worlds\\box", kLoadServerPart | kRunWorld, manager_->GetTimers().GetTime()),
                  QV_OK);
    }
    void TearDown() override {
        manager_->EndShell();
        server_.reset();
        SessionFixture::TearDown();
    }
    // A server frame, a client frame, then a short pause.
    bool Step() {
        if (server_->Update(false, manager_->GetTimers().GetTime()) != QV_OK || Frame() != QV_OK) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    }
    // Server and client frames in turn until done, for at most 5 s.
    bool RunUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            if (!Step()) return false;
        }
        return done();
    }
    // A remote session started by address and run until its player is in
    // the server's world and the client has loaded it.
    bool JoinOverUdp() {
        AddInternetDriver(false);
        StartGameRequest request = Request(STARTGAME_CONNECT);
        const std::string address = "127.0.0.1:" + std::to_string(info_.port);
        std::strncpy(request.address, address.c_str(), sizeof(request.address) - 1);
        if (Start(request) != QV_OK || !Session()) return false;
        return RunUntil([&] { return Player() && Player()->state == kClientInWorld && Session()->IsWorldLoaded(); });
    }
    CServerClient* Player() const {
        return server_->GetClients().count == 1 ? server_->GetClients().First() : nullptr;
    }

    ScriptedServer game_;
    QVOwned<CServerMgr> server_;
    NetHostInfo info_{};
};


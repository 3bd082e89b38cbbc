// A session against a remote server: the UDP test host on 127.0.0.1 and
// the request that reaches it by address or as a joined session.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "tests/client/support/session_fixture.h"
#include "tests/client/support/udp_test_host.h"

enum class Remote { kConnect, kJoin };

class RemoteSession : public SessionFixture {
protected:
    void SetUp() override { SetUpSession(); }
    void TearDown() override {
        host_.reset();
        SessionFixture::TearDown();
    }

    // A host for this client's application, and a request that reaches it.
    StartGameRequest HostAndRequest(Remote kind, std::uint32_t addressWord = 0) {
        host_ = std::make_unique<UdpTestHost>(Net().GetAppGuid());
        EXPECT_TRUE(host_->Host());
        StartGameRequest request = Request(kind == Remote::kConnect ? STARTGAME_CONNECT : STARTGAME_JOIN);
        if (kind == Remote::kConnect) {
            AddInternetDriver(false);
            const std::string address = "127.0.0.1:" + std::to_string(host_->Port());
            std::strncpy(request.address, address.c_str(), sizeof(request.address) - 1);
            request.addressWord = addressWord;
        } else {
            AddInternetDriver(true);
            host_->FillSession(joined_);
            request.session = &joined_;
        }
        return request;
    }
    // Started, and the host has its connection.
    CNetConn* StartAndAccept(const StartGameRequest& request) {
        EXPECT_EQ(Start(request), QV_OK);
        EXPECT_TRUE(host_->PumpUntil([&] { return host_->Connections().size() == 1; }, [&] { Frame(); }));
        return host_->Connections().empty() ? nullptr : host_->Connections()[0];
    }
    bool PumpUntil(const std::function<bool()>& done) {
        return host_->PumpUntil(done, [&] { Frame(); });
    }

    std::unique_ptr<UdpTestHost> host_;
    NetSession joined_;
};


// Fixtures for the net manager and driver tests: a recording handler, a
// scripted driver that never withdraws connections, captured prints, a
// controllable clock and packet builders.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "core/console/console_print.h"
#include "net/manager/net_settings.h"
#include "core/os/os_time.h"
#include "net/manager/net_conn.h"
#include "net/manager/net_driver.h"
#include "net/manager/net_handler.h"
#include "net/manager/net_mgr.h"
#include "net/packets/packet.h"
#include "support/print_capture.h"
#include "support/virtual_clock.h"

// A packet whose first 8 bits are the message id, then a 32-bit serial and
// `extraBits` of filler.
inline CPacketReader MakePacket(std::uint32_t id, std::uint32_t serial, std::uint32_t extraBits = 0) {
    CPacketWriter writer;
    writer.WriteBits(id, 8);
    writer.WriteBits(serial, 32);
    // One WriteBits call takes at most 32 bits, so 100 bits of filler go out as 32, 32, 32 and 4.
    for (std::uint32_t left = extraBits; left;) {
        const std::uint32_t n = left < 32 ? left : 32;
        // The filler follows from the serial, with the product wrapping at 32 bits, so equal
        // arguments build equal packets; serial 0 gives zero filler.
        writer.WriteBits(serial * 2654435761u, n);
        left -= n;
    }
    CPacketReader reader;
    reader.FromWriter(writer);
    return reader;
}

struct HandlerEvent {
    enum Kind { kNew, kDisconnect } kind;
    CNetConn* connection;
    std::uint32_t value;  // is-local for kNew, the reason for kDisconnect
    // Compares all three members, the connection by address, which lets tests compare whole event
    // logs.
    bool operator==(const HandlerEvent&) const = default;
};

// Logs offers and disconnects in one vector, so their order relative to each other is kept;
// Offered and Reasons filter that log by kind.
class RecordingHandler : public CNetHandler {
public:
    bool NewConnection(CNetConn* connection, bool isLocal) override {
        // Logged before the hook runs, so a hook that calls back into the manager finds its own
        // offer already recorded and later events come after it.
        events.push_back({HandlerEvent::kNew, connection, isLocal ? 1u : 0u});
        if (onNew) onNew(connection);
        // Read after the hook, so a hook may still change the answer.
        return accept;
    }
    void Disconnect(CNetConn* connection, std::uint32_t reason) override {
        events.push_back({HandlerEvent::kDisconnect, connection, reason});
    }
    void UnknownPacket(const CPacketReader&, const std::uint8_t*, std::uint16_t) override {}

    // Includes refused connections too, since an offer is logged before it is answered.
    std::vector<CNetConn*> Offered() const {
        std::vector<CNetConn*> offered;
        for (const auto& e : events) {
            if (e.kind == HandlerEvent::kNew) offered.push_back(e.connection);
        }
        return offered;
    }
    std::vector<std::uint32_t> Reasons() const {
        std::vector<std::uint32_t> reasons;
        for (const auto& e : events) {
            if (e.kind == HandlerEvent::kDisconnect) reasons.push_back(e.value);
        }
        return reasons;
    }

    bool accept = true;
    // Takes lambdas without captures only; a test that needs state in the hook must reach it
    // through a static.
    void (*onNew)(CNetConn*) = nullptr;
    std::vector<HandlerEvent> events;
};

// A connection whose statistics are plain fields, so a test sets the value and the override
// returns it.
class FakeConn final : public CNetConn {
public:
    ~FakeConn() = default;
    float GetPing() override { return ping; }
    float GetLoss() override { return loss; }
    std::uint32_t GetRawSendRate() override { return rawSend; }
    std::uint32_t GetRawRecvRate() override { return rawRecv; }
    float ping = 0.0f;
    float loss = 0.0f;
    std::uint32_t rawSend = 0;
    std::uint32_t rawRecv = 0;
};

// A driver under the test's control. Unlike the real drivers it keeps a
// connection its manager did not take, so the manager's queue stays in use.
class ScriptedDriver final : public CNetDriver {
public:
    // Pass false for initResult to get a driver whose Init reports failure.
    explicit ScriptedDriver(const char* driverName = "scripted", bool initResult = true)
        : initResult_(initResult) {
        SetName(driverName);
    }
    ~ScriptedDriver() override {
        // Connections die with their driver, so a test must not follow their pointers after the
        // manager has destroyed it. They are deleted by their exact type.
        for (FakeConn* c : owned) delete c;
        // The counter is optional, but one that is set has to outlive the driver.
        if (destroyed) ++*destroyed;
    }
    bool Init() override { return initResult_; }
    void Term() override {}
    void Update() override { ++updates; }
    void Disconnect(CNetConn* connection, std::uint32_t reason) override {
        // Only recorded: the connection stays in owned and is not freed here.
        disconnects.emplace_back(connection, reason);
    }
    bool SendPacket(const CPacketReader& packet, CNetConn* connection, std::uint32_t flags) override {
        // Logged before the result is returned, so a refused packet appears in sent as well.
        sent.push_back({packet, connection, flags});
        return sendResult;
    }
    bool GetPacket(CPacketReader* packet, CNetConn** connection) override {
        // Counts polls of an empty inbox too.
        ++getCalls;
        // Leaves both outputs untouched when there is nothing to deliver.
        if (inbox.empty()) return false;
        *packet = inbox.front().first;
        *connection = inbox.front().second;
        // Must follow the two copies above, because it destroys the front element they read.
        inbox.pop_front();
        return true;
    }
    // Copies the 16 bytes, so the caller's array need not outlive the call.
    void SetAppGuid(const std::uint8_t guid[16]) override { guid_.assign(guid, guid + 16); }
    QVResult SelectService(NetServiceIdentity*) override { return selectResult; }

    FakeConn* MakeConn(bool local = false) {
        auto* c = new FakeConn;
        // Ties the connection to this driver so that the manager's Send and Disconnect arrive
        // here. The manager is not told about it; tests call NewConnectionNotify themselves.
        c->SetDriver(this);
        if (local) c->SetFlags(kNetConnLocal);
        owned.push_back(c);
        return c;
    }

    struct Sent {
        CPacketReader packet;
        CNetConn* connection;
        std::uint32_t flags;
    };
    std::vector<Sent> sent;
    // Tests push packets at the back and GetPacket takes them from the front, so delivery follows
    // insertion order.
    std::deque<std::pair<CPacketReader, CNetConn*>> inbox;
    std::vector<std::pair<CNetConn*, std::uint32_t>> disconnects;
    std::vector<FakeConn*> owned;
    std::vector<std::uint8_t> guid_;
    bool sendResult = true;
    QVResult selectResult = QV_OK;
    int updates = 0;
    int getCalls = 0;
    int* destroyed = nullptr;

private:
    bool initResult_;
};


// The millisecond clock under the test's hand.
using ManualClock = VirtualClock;

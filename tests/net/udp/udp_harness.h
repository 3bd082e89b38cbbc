// Two UDP connections joined by a scripted in-memory channel on a virtual
// clock. Each direction can lose, duplicate, delay (with jitter, which
// reorders), corrupt, drop its k-th datagram or swap its k-th and k+1-th,
// all drawn from one seeded generator, so a seed replays a run. A tick
// advances the clock, services both sides and delivers what is due; each
// delivery is followed by a service, as the listen thread does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "core/base/random.h"
#include "core/os/os_time.h"
#include "net/netmgr_test_support.h"
#include "net/udp/udp_conn.h"
#include "net/udp/udp_frame.h"
#include "net/udp/udp_settings.h"
#include "net/udp/udp_wire.h"
#include "tools/udp/udp_datagram_writer.h"

inline constexpr std::uint16_t kHarnessPortA = 1;
inline constexpr std::uint16_t kHarnessPortB = 2;

inline UdpAddress HarnessAddress(std::uint16_t port) {
    UdpAddress address;
    address.bytes[0] = 10;
    address.bytes[3] = static_cast<std::uint8_t>(port);
    address.port = port;
    return address;
}

// One direction of the channel.
struct HarnessLink {
    double loss = 0.0;
    double duplicate = 0.0;
    double corrupt = 0.0;
    std::uint32_t delayMs = 0;
    std::uint32_t jitterMs = 0;
    bool open = true;
    // Scripted by the index of the datagram sent on this link (from 0).
    std::set<std::uint32_t> dropIndex;
    std::set<std::uint32_t> swapIndex;  // k and k + 1 change places
    // Every datagram offered to the link, before any fault.
    std::vector<CPacketReader> sent;
    std::uint64_t sentCost = 0;
    // Sees each datagram as it is offered, with the time.
    std::function<void(const CPacketReader&, std::uint32_t)> tap;

    struct InFlight {
        std::uint32_t due;
        std::uint64_t order;
        CPacketReader datagram;
    };
    std::vector<InFlight> inFlight;
    bool holding = false;
    CPacketReader held;
};

// The virtual clock, started at a chosen millisecond count.
struct HarnessClock {
    explicit HarnessClock(std::uint32_t startMs) { clock.AdvanceMs(startMs); }
    ManualClock clock;
};

class UdpHarness {
public:
    explicit UdpHarness(std::uint64_t seed = 1, std::uint32_t startMs = 0)
        : time_(startMs),
          rng_(seed),
          a(HarnessAddress(kHarnessPortB), kOsInvalidSocket, Seams(), records),
          b(HarnessAddress(kHarnessPortA), kOsInvalidSocket, Seams(), records) {
        rnd_Seed(seed);
    }
    ~UdpHarness() { udp_PublishLiveSettings(UdpLiveSettings{}); }
    UdpHarness(const UdpHarness&) = delete;
    UdpHarness& operator=(const UdpHarness&) = delete;

    std::uint32_t Now() const { return os_GetTimeMS(); }
    void Advance(std::uint32_t ms) { time_.clock.AdvanceMs(ms); }

    // One tick: the clock moves, both sides are serviced, due datagrams land.
    void Tick(std::uint32_t ms = 10) {
        Advance(ms);
        if (serviceA) a.Service();
        if (serviceB) b.Service();
        DeliverDue();
    }
    void Run(std::uint32_t totalMs, std::uint32_t tickMs = 10) {
        for (std::uint32_t t = 0; t < totalMs; t += tickMs) Tick(tickMs);
    }
    // Ticks until the condition holds; false after the limit.
    bool RunUntil(const std::function<bool()>& done, std::uint32_t limitMs, std::uint32_t tickMs = 10) {
        for (std::uint32_t t = 0; t < limitMs; t += tickMs) {
            Tick(tickMs);
            if (done()) return true;
        }
        return done();
    }
    void DeliverDue() {
        DeliverDue(toB, b, serviceB);
        DeliverDue(toA, a, serviceA);
    }

    std::vector<CPacketReader> Drain(CUDPConn& conn) {
        std::vector<CPacketReader> messages;
        CPacketReader message;
        while (conn.PopMessage(&message)) messages.push_back(message);
        return messages;
    }

    CUdpRecordPool records;  // outlives both connections
    HarnessLink toA;
    HarnessLink toB;
    bool serviceA = true;
    bool serviceB = true;

private:
    HarnessClock time_;
    CRandom rng_;
    std::uint64_t order_ = 0;

public:
    CUDPConn a;  // its peer is b
    CUDPConn b;

private:
    UdpSeams Seams() {
        UdpSeams seams;
        seams.send = &Send;
        seams.sleep = [](void* context, std::uint32_t ms) { static_cast<UdpHarness*>(context)->Advance(ms); };
        seams.context = this;
        return seams;
    }
    static bool Send(void* context, OsSocket, const CPacketReader& datagram, const UdpAddress& to) {
        auto* self = static_cast<UdpHarness*>(context);
        self->Offer(to.port == kHarnessPortA ? self->toA : self->toB, datagram);
        return true;
    }
    bool Chance(double p) { return p > 0.0 && rng_.NextUnit() < p; }

    void Offer(HarnessLink& link, const CPacketReader& datagram) {
        const auto index = static_cast<std::uint32_t>(link.sent.size());
        const std::uint32_t now = Now();
        link.sent.push_back(datagram);
        link.sentCost += udp_SendCost(datagram.GetLength() - 8);
        if (link.tap) link.tap(datagram, now);
        if (!link.open || link.dropIndex.count(index) || Chance(link.loss)) return;
        if (link.swapIndex.count(index)) {
            link.holding = true;
            link.held = datagram;
            return;
        }
        Enqueue(link, datagram, now);
        if (link.holding) {
            link.holding = false;
            Enqueue(link, link.held, now);
        }
        if (Chance(link.duplicate)) Enqueue(link, datagram, now);
    }
    void Enqueue(HarnessLink& link, const CPacketReader& datagram, std::uint32_t now) {
        CPacketReader copy = datagram;
        if (Chance(link.corrupt)) {
            UdpBytes bytes = udptool_Bytes(datagram);
            const std::uint32_t damaged = rng_.NextBelow(10) + 1;
            for (std::uint32_t i = 0; i < damaged; ++i) {
                bytes[rng_.NextBelow(static_cast<std::uint32_t>(bytes.size()))] =
                    static_cast<std::uint8_t>(rng_.Next());
            }
            copy = udptool_Packet(bytes);
        }
        const std::uint32_t jitter = link.jitterMs ? rng_.NextBelow(link.jitterMs + 1) : 0;
        link.inFlight.push_back({now + link.delayMs + jitter, order_++, copy});
    }
    void DeliverDue(HarnessLink& link, CUDPConn& to, bool service) {
        const std::uint32_t now = Now();
        for (;;) {
            auto due = link.inFlight.end();
            for (auto it = link.inFlight.begin(); it != link.inFlight.end(); ++it) {
                if (udp_Elapsed(now, it->due) < 0) continue;
                if (due == link.inFlight.end() || udp_Elapsed(it->due, due->due) < 0 ||
                    (it->due == due->due && it->order < due->order)) {
                    due = it;
                }
            }
            if (due == link.inFlight.end()) return;
            const CPacketReader datagram = due->datagram;
            link.inFlight.erase(due);
            to.ReceivePacket(datagram);
            if (service) to.Service();
        }
    }
};

// The frame of a sealed datagram, checksum checked.
inline UdpFrame DecodeSent(const CPacketReader& datagram) {
    UdpFrame frame;
    udp_DecodeFrame(datagram, &frame);
    return frame;
}

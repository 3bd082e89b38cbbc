// The in-process link between the client's and a local server's net
// managers: two local drivers paired as peers, each queueing what the other
// sends. Packets cross as shared references to the same packet data, in
// order and without loss. Main thread only: the pair needs no locks.
#pragma once

#include <cstdint>

#include "net/manager/net_conn.h"
#include "net/manager/net_driver.h"
#include "net/packets/packet_reader.h"

// What a local connection reports about its link. A real local link has
// no limit and no loss; tests and benchmarks set other answers to play a
// remote client's connection.
struct LocalLinkConditions {
    // Bits per second the link allows; negative: no limit.
    std::int32_t bitsPerSecond = -1;
    float loss = 0.0f;
    float staleRatio = 0.0f;
    bool timedOut = false;
};

class CLocalConn final : public CNetConn {
public:
    ~CLocalConn() = default;

    bool IsTimedOut() override { return conditions_.timedOut; }
    std::int32_t GetSendBudget(float seconds) override;
    float GetLoss() override { return conditions_.loss; }
    float GetStaleRatio() override { return conditions_.staleRatio; }

    void SetConditions(const LocalLinkConditions& conditions) { conditions_ = conditions; }
    const LocalLinkConditions& GetConditions() const { return conditions_; }

private:
    LocalLinkConditions conditions_;
};

class CLocalDriver final : public CNetDriver {
public:
    CLocalDriver() = default;
    ~CLocalDriver() override;

    bool Init() override;
    // Frees the queues, tells the peer (which disconnects with reason 1) and
    // deletes the connection, first announcing it to the manager (reason 4)
    // when the manager still lists it. Safe to call again, and from inside
    // the peer's teardown.
    void Term() override;
    // Reports a new connection once.
    void Update() override;
    // Pairs with another local driver that is not paired yet; each side then
    // has a connection waiting to be reported.
    void ConnectTo(CNetDriver* peer) override;
    void Disconnect(CNetConn* connection, std::uint32_t reason) override;
    // Queues the packet on the peer; false without one. The flags are not
    // used: every local packet arrives.
    bool SendPacket(const CPacketReader& packet, CNetConn* connection, std::uint32_t flags) override;
    // The oldest queued packet, once the connection has been reported.
    bool GetPacket(CPacketReader* packet, CNetConn** connection) override;

    virtual void AcceptPeer(CLocalDriver* peer);
    // Disconnects its own connection, when it has one, with reason 1.
    virtual void DisconnectOwn();
    // Nothing when already paired.
    virtual void CreateConnection(CLocalDriver* peer);
    // Appends a copy sharing the packet's data; returns the queue length.
    virtual std::uint32_t QueuePacket(const CPacketReader& packet);

    CLocalDriver* GetPeer() const { return peer_; }
    CLocalConn* GetConnection() const { return connection_.get(); }
    bool IsConnectionPending() const { return connectionPending_; }
    std::uint32_t GetQueueLength() const { return queueLength_; }
    std::uint32_t GetNodesAllocated() const { return nodesAllocated_; }

private:
    // Queue nodes are recycled through a free list of their own, so they stay
    // plain pointers; only FreeQueues deletes them.
    struct QueueNode {
        QV_ENGINE_HEAP_OPERATORS
        CPacketReader packet;
        QueueNode* next = nullptr;
    };

    void FreeQueues();

    bool connectionPending_ = false;
    // The manager lists the connection (or holds it while it is offered);
    // it must hear of its end before it is deleted.
    bool connectionReported_ = false;
    CLocalDriver* peer_ = nullptr;
    QVOwned<CLocalConn> connection_;
    QueueNode* freeNodes_ = nullptr;
    QueueNode* queueHead_ = nullptr;
    QueueNode* queueTail_ = nullptr;
    std::uint32_t queueLength_ = 0;
    std::uint32_t nodesAllocated_ = 0;
};

#include "net/manager/local_driver.h"

#include <utility>

#include "net/manager/net_settings.h"
#include "net/manager/net_handler.h"
#include "net/manager/net_mgr.h"

std::int32_t CLocalConn::GetSendBudget(float seconds) {
    if (conditions_.bitsPerSecond < 0) return CNetConn::GetSendBudget(seconds);
    const double bits = static_cast<double>(conditions_.bitsPerSecond) * static_cast<double>(seconds);
    if (!(bits > 0.0)) return 0;
    return bits >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(bits);
}

CLocalDriver::~CLocalDriver() { Term(); }

bool CLocalDriver::Init() {
    SetName("local");
    return true;
}

void CLocalDriver::FreeQueues() {
    while (queueHead_) {
        QueueNode* node = queueHead_;
        queueHead_ = node->next;
        node->packet.Reset();
        node->next = freeNodes_;
        freeNodes_ = node;
    }
    queueTail_ = nullptr;
    queueLength_ = 0;
    while (freeNodes_) {
        QueueNode* node = freeNodes_;
        freeNodes_ = node->next;
        delete node;
    }
    nodesAllocated_ = 0;
}

void CLocalDriver::Term() {
    // Everything is cleared before anybody is called: the peer's teardown
    // comes back here through DisconnectOwn and must find nothing left.
    QVOwned<CLocalConn> owned = std::move(connection_);
    CLocalConn* const connection = owned.get();
    const bool reported = connectionReported_;
    CLocalDriver* peer = peer_;
    connectionReported_ = false;
    connectionPending_ = false;
    peer_ = nullptr;

    if (connection && reported && GetNetMgr()) GetNetMgr()->DisconnectNotify(connection, kDisconnectDriverShutdown);
    if (peer) peer->DisconnectOwn();
    owned.reset();
    // Last, so that what the peer queued while it went down is freed too.
    FreeQueues();
}

void CLocalDriver::Update() {
    if (!connectionPending_ || !GetNetMgr()) return;
    connectionPending_ = false;
    CLocalConn* connection = connection_.get();
    if (!cv::ForceRemote) connection->SetFlags(connection->GetFlags() | kNetConnLocal);

    connectionReported_ = true;
    if (GetNetMgr()->NewConnectionNotify(connection)) return;
    if (connection_.get() != connection) return;  // torn down while it was offered

    // Refused, or queued for lack of a handler: take it back and end the
    // pair, so the peer learns of it instead of sending into nothing.
    connectionReported_ = false;
    GetNetMgr()->DisconnectNotify(connection, kDisconnectRefused);
    Term();
}

void CLocalDriver::ConnectTo(CNetDriver* peer) {
    auto* local = dynamic_cast<CLocalDriver*>(peer);
    if (!local || local == this || peer_) return;
    local->AcceptPeer(this);
    // A driver that is paired with another keeps that pairing.
    if (local->peer_ != this) return;
    CreateConnection(local);
}

void CLocalDriver::AcceptPeer(CLocalDriver* peer) { CreateConnection(peer); }

void CLocalDriver::DisconnectOwn() {
    if (connection_) Disconnect(connection_.get(), kDisconnectLocalPeerGone);
}

void CLocalDriver::CreateConnection(CLocalDriver* peer) {
    if (peer_ || !peer) return;
    // The connection class's operator new takes the out-of-memory exit.
    connection_ = QVOwned<CLocalConn>(new CLocalConn);
    connection_->SetDriver(this);
    peer_ = peer;
    connectionPending_ = true;
    connectionReported_ = false;
}

void CLocalDriver::Disconnect(CNetConn* connection, std::uint32_t reason) {
    if (connection && connection == connection_.get() && connectionReported_) {
        connectionReported_ = false;
        if (GetNetMgr()) GetNetMgr()->DisconnectNotify(connection, reason);
    }
    Term();
}

bool CLocalDriver::SendPacket(const CPacketReader& packet, CNetConn*, std::uint32_t) {
    if (!peer_) return false;
    peer_->QueuePacket(packet);
    return true;
}

std::uint32_t CLocalDriver::QueuePacket(const CPacketReader& packet) {
    QueueNode* node = freeNodes_;
    if (node) {
        freeNodes_ = node->next;
    } else {
        node = new QueueNode;
        ++nodesAllocated_;
    }
    node->packet = packet;
    node->next = nullptr;
    if (queueTail_) {
        queueTail_->next = node;
    } else {
        queueHead_ = node;
    }
    queueTail_ = node;
    return ++queueLength_;
}

bool CLocalDriver::GetPacket(CPacketReader* packet, CNetConn** connection) {
    if (!connection_ || !connectionReported_ || !queueHead_ || !packet || !connection) return false;
    QueueNode* node = queueHead_;
    queueHead_ = node->next;
    if (!queueHead_) queueTail_ = nullptr;
    *packet = std::move(node->packet);
    node->packet.Reset();
    node->next = freeNodes_;
    freeNodes_ = node;
    --queueLength_;
    *connection = connection_.get();
    return true;
}

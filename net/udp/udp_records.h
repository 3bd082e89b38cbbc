// The records a UDP connection keeps its messages and sent frames in, taken
// from one pool that a driver shares among all its connections. The pool has
// no lock of its own: every connection operation runs under the driver's
// connection-list lock, and so does every take and give.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

#include "core/memory/node_pool.h"
#include "net/packets/packet_reader.h"

inline constexpr std::uint32_t kUdpRecordsPerBlock = 256;

// One message on a queue, or carried by a sent frame.
struct UdpMessageNode {
    UdpMessageNode* next = nullptr;
    CPacketReader packet;
    std::uint32_t queuedAt = 0;  // unguaranteed queue only
    // Received queue only: the bytes it counts against the held bound.
    std::uint32_t heldBytes = 0;
};

class CUdpRecordPool;

// A singly linked list of message nodes, oldest first, with the bits of its
// messages as they are counted for the send budget.
class CUdpMessageList {
public:
    CUdpMessageList() = default;
    CUdpMessageList(const CUdpMessageList&) = delete;
    CUdpMessageList& operator=(const CUdpMessageList&) = delete;

    bool IsEmpty() const { return head_ == nullptr; }
    std::uint32_t GetCount() const { return count_; }
    UdpMessageNode* Head() const { return head_; }
    UdpMessageNode* Tail() const { return tail_; }
    void PushBack(UdpMessageNode* node);
    // Unlinks the head (null when empty); the caller owns it.
    UdpMessageNode* PopFront();
    // Every node back to the pool.
    void Clear(CUdpRecordPool& pool);

private:
    UdpMessageNode* head_ = nullptr;
    UdpMessageNode* tail_ = nullptr;
    std::uint32_t count_ = 0;
};

// One guaranteed frame sent and not yet released.
struct UdpFrameRecord {
    UdpFrameRecord* next = nullptr;
    std::uint32_t number = 0;
    std::uint32_t payloadBits = 0;  // the guaranteed section, for resend costs
    std::uint32_t sendTime = 0;
    std::uint32_t lastSend = 0;
    bool acked = false;
    bool continued = false;
    std::uint32_t resendCount = 0;
    CUdpMessageList messages;
};

class CUdpRecordPool {
public:
    CUdpRecordPool();
    ~CUdpRecordPool();
    CUdpRecordPool(const CUdpRecordPool&) = delete;
    CUdpRecordPool& operator=(const CUdpRecordPool&) = delete;

    // Null when the heap is out of blocks.
    UdpMessageNode* TakeMessage(const CPacketReader& packet, std::uint32_t queuedAt = 0);
    UdpFrameRecord* TakeFrame();
    void Give(UdpMessageNode* node);
    // The record and every message it carries.
    void Give(UdpFrameRecord* record);

    std::uint32_t GetInUse() const { return inUse_; }

private:
    NodePool pool_;
    std::uint32_t inUse_ = 0;
};

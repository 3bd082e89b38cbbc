/*
 * Hands out message nodes and frame records from one pool of equal-sized elements and links the
 * messages into lists. Records are built in place when taken and destroyed when given back, with a
 * count of those in use. A list does not free its nodes by itself, so Clear must run before it
 * goes away.
 */
#include "net/udp/udp_records.h"

namespace {

// The larger of the two types, so any free element can hold either.
constexpr std::uint32_t kRecordSize =
    sizeof(UdpMessageNode) > sizeof(UdpFrameRecord) ? sizeof(UdpMessageNode) : sizeof(UdpFrameRecord);
constexpr std::size_t kRecordAlign =
    alignof(UdpMessageNode) > alignof(UdpFrameRecord) ? alignof(UdpMessageNode) : alignof(UdpFrameRecord);
static_assert(kRecordAlign <= alignof(void*), "pool elements are pointer-aligned");

}  // namespace

void CUdpMessageList::PushBack(UdpMessageNode* node) {
    node->next = nullptr;
    if (tail_) {
        tail_->next = node;
    } else {
        head_ = node;
    }
    tail_ = node;
    ++count_;
}

UdpMessageNode* CUdpMessageList::PopFront() {
    UdpMessageNode* const node = head_;
    if (!node) return nullptr;
    head_ = node->next;
    // Without this, the next PushBack would link onto a node that has left the list.
    if (!head_) tail_ = nullptr;
    node->next = nullptr;
    --count_;
    return node;
}

void CUdpMessageList::Clear(CUdpRecordPool& pool) {
    while (UdpMessageNode* node = PopFront()) pool.Give(node);
}

CUdpRecordPool::CUdpRecordPool() { PoolInit(&pool_, kRecordSize, kUdpRecordsPerBlock); }

CUdpRecordPool::~CUdpRecordPool() { PoolTerm(&pool_); }

UdpMessageNode* CUdpRecordPool::TakeMessage(const CPacketReader& packet, std::uint32_t queuedAt) {
    void* const element = PoolAllocNode(&pool_);
    if (!element) return nullptr;
    ++inUse_;
    auto* const node = ::new (element) UdpMessageNode();
    node->packet = packet;
    node->queuedAt = queuedAt;
    return node;
}

UdpFrameRecord* CUdpRecordPool::TakeFrame() {
    void* const element = PoolAllocNode(&pool_);
    if (!element) return nullptr;
    ++inUse_;
    return ::new (element) UdpFrameRecord();
}

void CUdpRecordPool::Give(UdpMessageNode* node) {
    if (!node) return;
    node->~UdpMessageNode();
    PoolFreeNode(&pool_, node);
    --inUse_;
}

void CUdpRecordPool::Give(UdpFrameRecord* record) {
    if (!record) return;
    // Must come before the destructor, which would drop the list and strand its nodes. A record
    // with three messages lowers the use count by four.
    record->messages.Clear(*this);
    record->~UdpFrameRecord();
    PoolFreeNode(&pool_, record);
    --inUse_;
}

/*
 * Tracks which bodies are inside a phantom, as reported by the kit's enter and leave call-backs.
 * Each entry is a pooled node in a circular, doubly linked list headed by newest_, whose previous
 * node is therefore the oldest. The nodes hold plain pointers without a reference; GetBodies adds
 * references only to the bodies it hands out. All phantoms share one node pool.
 */
#include "world/physics/phantom_shape.h"

#include <limits>
#include <new>

#include "core/memory/mem.h"
#include "world/physics/rigid_body.h"

namespace {

constexpr std::uint32_t kNodesPerBlock = 64;

// The node pool lives as long as the process.
class NodePool {
public:
    ~NodePool() {
        if (pool_) pool_->Release();
    }
    template <class Node>
    IQVMemoryPool* Get() {
        // Made on first use; if that fails, the next call tries again.
        if (!pool_) pool_ = mem_CreatePoolFor<Node>(kNodesPerBlock);
        return pool_;
    }

private:
    IQVMemoryPool* pool_ = nullptr;
};

NodePool& Pool() {
    static NodePool pool;
    return pool;
}

}  // namespace

QVRef<CPhysicsPhantomShape> CPhysicsPhantomShape::Create() {
    QVOwned<CPhysicsPhantomShape> made = qv_MakeOwned<CPhysicsPhantomShape>();
    if (!made) return nullptr;
    // The kit part is given the object's address, so the object has to exist first; if this fails,
    // made destroys it on return.
    made->kitPart_ = kit_CreatePhantom(made.get());
    if (!made->kitPart_) return nullptr;
    made->header_.size = static_cast<std::uint16_t>(sizeof(CPhysicsPhantomShape) & 0xFFFF);
    if (made->header_.size == 0) made->header_.size = 1;
    made->header_.count = 1;
    return QVRef<CPhysicsPhantomShape>::Adopt(made.release());
}

void CPhysicsPhantomShape::AddRef() {
    if (header_.size != 0 && header_.count < std::numeric_limits<std::uint16_t>::max()) ++header_.count;
}

void CPhysicsPhantomShape::Release() {
    if (header_.size == 0 || header_.count == 0 || header_.count == std::numeric_limits<std::uint16_t>::max()) return;
    if (--header_.count == 0) QVHeapDeleter{}(this);
}

CPhysicsPhantomShape::~CPhysicsPhantomShape() {
    // Detached before the list is torn down, so that the kit part no longer refers to a shape
    // being destroyed.
    kit_DetachPhantom(kitPart_);
    IQVMemoryPool* const pool = Pool().Get<Node>();
    while (newest_) {
        Node* const node = newest_;
        // A node that is its own next is the last one, so the list becomes empty.
        newest_ = node->next == node ? nullptr : node->next;
        node->previous->next = node->next;
        node->next->previous = node->previous;
        pool->Give(node);
    }
    count_ = 0;
}

void CPhysicsPhantomShape::OnBodyEnter(CPhysicsRigidBody* body) {
    if (!body) return;
    IQVMemoryPool* const pool = Pool().Get<Node>();
    void* const slot = pool ? pool->Take() : nullptr;
    // Without a slot the body is simply not listed, and its later leave finds no node and changes
    // nothing.
    if (!slot) return;
    Node* const node = ::new (slot) Node{nullptr, nullptr, body};
    if (!newest_) {
        node->next = node;
        node->previous = node;
    } else {
        // After A and then B enter, newest_ is B, and both links of each node lead to the other.
        Node* const oldest = newest_->previous;
        node->next = newest_;
        node->previous = oldest;
        oldest->next = node;
        newest_->previous = node;
    }
    newest_ = node;
    ++count_;
}

void CPhysicsPhantomShape::OnBodyLeave(CPhysicsRigidBody* body) {
    if (!newest_ || !body) return;
    Node* node = newest_;
    do {
        // A body that entered twice has two nodes; one leave removes only the newer.
        if (node->body == body) {
            if (node->next == node) {
                newest_ = nullptr;
            } else {
                node->previous->next = node->next;
                node->next->previous = node->previous;
                // The head must move on before its node goes back to the pool.
                if (newest_ == node) newest_ = node->next;
            }
            Pool().Get<Node>()->Give(node);
            --count_;
            return;
        }
        node = node->next;
    } while (node != newest_);
}

void CPhysicsPhantomShape::GetBodies(CPhysicsRigidBody** bodies, std::uint32_t capacity, std::uint32_t* count) const {
    if (count) *count = 0;
    if (!bodies || !newest_) return;
    std::uint32_t copied = 0;
    const Node* node = newest_;
    // Copies newest first and stops at capacity or after one full round, so count is the number
    // copied, not the number inside. The caller has to release each body it receives.
    while (copied < capacity) {
        node->body->AddRef();
        bodies[copied++] = node->body;
        node = node->next;
        if (node == newest_) break;
    }
    if (count) *count = copied;
}

// The kit body's user pointer must be its CPhysicsRigidBody or null; null is ignored by
// OnBodyEnter.
void CPhysicsPhantomShape::OnKitBodyEnter(KitBody& body) { OnBodyEnter(static_cast<CPhysicsRigidBody*>(body.GetUser())); }

void CPhysicsPhantomShape::OnKitBodyLeave(KitBody& body) { OnBodyLeave(static_cast<CPhysicsRigidBody*>(body.GetUser())); }

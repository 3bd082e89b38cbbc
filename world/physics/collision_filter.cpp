/*
 * Decides whether two bodies may collide, from their packed filter infos and a table with one
 * 32-bit mask per layer. Edits go through SetPair, which writes the masks of both layers, because
 * ShouldCollide looks at only one of them. The same object hands out system groups, and Save and
 * Restore carry the counter along with the masks.
 */
#include "world/physics/collision_filter.h"

#include "core/base/le_fields.h"

namespace {

bool IsEditableLayer(int layer) { return layer >= 1 && layer < CPhysicsCollisionFilter::kLayerCount; }
bool IsLayer(int layer) { return layer >= 0 && layer < CPhysicsCollisionFilter::kLayerCount; }

}  // namespace

CPhysicsCollisionFilter::CPhysicsCollisionFilter() {
    for (std::uint32_t& mask : masks_) mask = 0xFFFFFFFFu;
    // Static world models (layer 2) and mesh world models (layer 3) never
    // meet; bodies with collisions off (layer 1) meet only layer 0.
    SetPair(3, 2, false);
    SetPair(3, 3, false);
    for (int j = 1; j < kLayerCount; ++j) SetPair(1, j, false);
}

// Callers pass layers in 0..31, as both are used as index and shift. SetPair(3, 2, false) clears
// bit 2 of mask 3 and bit 3 of mask 2.
void CPhysicsCollisionFilter::SetPair(int a, int b, bool enable) {
    if (enable) {
        masks_[a] |= 1u << b;
        masks_[b] |= 1u << a;
    } else {
        masks_[a] &= ~(1u << b);
        masks_[b] &= ~(1u << a);
    }
}

bool CPhysicsCollisionFilter::EnableLayerPair(int a, int b, bool enable) {
    if (!IsEditableLayer(a) || !IsEditableLayer(b)) return false;
    SetPair(a, b, enable);
    return true;
}

bool CPhysicsCollisionFilter::EnableLayer(int a, bool enable) {
    if (!IsEditableLayer(a)) return false;
    // Starts at 1 so that the bits shared with layer 0 stay set.
    for (int j = 1; j < kLayerCount; ++j) SetPair(a, j, enable);
    return true;
}

bool CPhysicsCollisionFilter::IsLayerPairEnabled(int a, int b) const {
    if (!IsLayer(a) || !IsLayer(b)) return false;
    return (masks_[a] >> b) & 1u;
}

std::uint32_t CPhysicsCollisionFilter::NewSystemGroup() {
    const std::uint32_t group = nextGroup_;
    nextGroup_ = group >= kLastSystemGroup ? 1 : group + 1;
    return group;
}

// The group and no-collide tests come first and can only refuse: infos 0x00050002 and 0x00050004
// share group 5, so the table is not asked.
bool CPhysicsCollisionFilter::ShouldCollide(std::uint32_t infoA, std::uint32_t infoB) const {
    const std::uint32_t group = GetFilterSystemGroup(infoA);
    if (group != 0 && group == GetFilterSystemGroup(infoB)) return false;
    if ((infoA & kFilterNoCollideBit) && (infoB & kFilterNoCollideBit)) return false;
    return (masks_[GetFilterLayer(infoB)] >> GetFilterLayer(infoA)) & 1u;
}

// 33 fields of 4 bytes make the 132 of kSavedSize.
bool CPhysicsCollisionFilter::Save(IOutStream& stream) const {
    CLEFieldWriter writer(stream);
    for (const std::uint32_t mask : masks_) writer.U32(mask);
    writer.U32(nextGroup_);
    return !writer.Failed();
}

bool CPhysicsCollisionFilter::Restore(IInStream& stream) {
    CLEFieldReader reader(stream);
    std::uint32_t masks[kLayerCount];
    for (std::uint32_t& mask : masks) mask = reader.U32();
    const std::uint32_t nextGroup = reader.U32();
    if (reader.Failed() || nextGroup == 0 || nextGroup > kLastSystemGroup) return false;
    // Layer 0 meets everything, whatever a damaged save says: no edit can
    // clear its bits.
    masks[0] = 0xFFFFFFFFu;
    // Bit 0 is forced on in every mask, so a pair with layer 0 passes whichever body comes second.
    for (int i = 0; i < kLayerCount; ++i) masks_[i] = masks[i] | 1u;
    nextGroup_ = nextGroup;
    return true;
}

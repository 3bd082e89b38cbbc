// The layer table every physics world asks whether two bodies may collide.
//
// A body's filter info packs its collision layer (bits 0-4), a no-collide
// bit (0x20: two bodies that both carry it never collide) and a system group
// (bits 16-31; bodies of one non-zero group never collide with each other).
#pragma once

#include <cstdint>

#include "platform/physics/phys_kit.h"
#include "qv_stream.h"

inline constexpr std::uint32_t kFilterNoCollideBit = 0x20;
inline constexpr std::uint32_t kFilterLayerMask = 0x1F;

constexpr std::uint32_t MakeFilterInfo(bool noCollide, std::uint32_t layer, std::uint32_t group) {
    return (noCollide ? kFilterNoCollideBit : 0u) | (layer & kFilterLayerMask) | (group << 16);
}
constexpr std::uint32_t GetFilterSystemGroup(std::uint32_t info) { return info >> 16; }
constexpr std::uint32_t GetFilterLayer(std::uint32_t info) { return info & kFilterLayerMask; }

// Only the pair test is wired to the kit. The kit's other filter variants
// (children of a shape collection, rays) are not needed: list shapes set no
// per-child infos, and the engine casts no kit rays (its segment queries are
// its own).
class CPhysicsCollisionFilter final : public IKitPairFilter {
public:
    static constexpr int kLayerCount = 32;
    static constexpr std::uint32_t kSavedSize = 132;
    static constexpr std::uint32_t kLastSystemGroup = 0xFFFF;

    CPhysicsCollisionFilter();

    // Both layers in 1..31, else false and nothing changes.
    bool EnableLayerPair(int a, int b, bool enable);
    // Layer a (1..31) against every layer 1..31, itself included; layer 0
    // always collides with everything.
    bool EnableLayer(int a, bool enable);
    // False for layers outside 0..31.
    bool IsLayerPairEnabled(int a, int b) const;
    // 1, 2, ..., 65535, then 1 again: 0 (no group) is never handed out.
    std::uint32_t NewSystemGroup();

    bool ShouldCollide(std::uint32_t infoA, std::uint32_t infoB) const override;

    // The saved form: the 32 masks, layer 0 first, then the next group.
    bool Save(IOutStream& stream) const;
    // False, with the table unchanged, on a short read or a next group the
    // filter could never hold (0 or above 65535). Layer 0's bits are set
    // whatever the record says.
    bool Restore(IInStream& stream);

    std::uint32_t GetMask(int layer) const { return masks_[layer]; }
    std::uint32_t GetNextSystemGroup() const { return nextGroup_; }

private:
    void SetPair(int a, int b, bool enable);

    std::uint32_t nextGroup_ = 1;
    std::uint32_t masks_[kLayerCount];
};

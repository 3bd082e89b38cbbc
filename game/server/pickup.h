// The pickup: a Model that goes when a player touches it, plays a one-shot
// sound where it was and raises that player's count.
#pragma once

#include "game/server/world_inventory.h"
#include "qv_game_object.h"

namespace game {

inline constexpr const char* kPickupSound = "sounds\\pickup.wav";

class CPickup final : public CGameObject {
public:
    CPickup();
    ~CPickup();

    std::uint32_t OnPreCreate(ObjectCreateInfo* info, float creationKind) override;
    // Gives it the box it is taken by, whatever its model's size.
    void OnFirstUpdate() override;
    // Taken by the first player whose box meets its own.
    void Tick();

private:
    bool taken_ = false;
    Present present_{WorldPart::kPickup};
};

// Every pickup still in the world takes its turn.
void TickPickups();

}  // namespace game

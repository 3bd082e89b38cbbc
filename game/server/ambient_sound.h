// The ambient sound: a looping sound the world places, heard by every client
// within its outer radius, louder nearer its inner one. It belongs to its
// own object, so it goes when the object does.
#pragma once

#include "game/server/world_inventory.h"
#include "qv_game_object.h"

namespace game {

inline constexpr const char* kAmbientSound = "sounds\\ambient.wav";

class CAmbientSound final : public CGameObject {
public:
    std::uint32_t OnPreCreate(ObjectCreateInfo* info, float creationKind) override;
    // The world is running by then, which the server's sounds need.
    void OnFirstUpdate() override;

private:
    char fileName_[264] = {};
    float outerRadius_ = 0.0f;
    float innerRadius_ = 0.0f;
    std::uint8_t volume_ = 100;
    bool playing_ = false;
    Present present_{WorldPart::kAmbientSound};
};

}  // namespace game

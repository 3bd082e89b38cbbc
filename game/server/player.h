// The player: a Model object with the sample model, made when its client
// enters the world and moved every server frame from its client's input by
// the engine's movement.
#pragma once

#include "game/server/player_input.h"
#include "qv_game_object.h"

class CServerClient;

namespace game {

class CPlayer final : public CGameObject {
public:
    std::uint32_t OnPreCreate(ObjectCreateInfo* info, float creationKind) override;

    // Sets the box once the engine object exists.
    void Spawned();
    void SetInput(const PlayerInput& input) { input_ = input; }
    // Turns the player and hands the engine this frame's acceleration.
    void Drive();
    // What the player has taken; its client hears each change.
    void AddToCount(std::uint32_t amount);
    std::uint32_t Count() const { return count_; }

private:
    PlayerInput input_;
    bool boxSet_ = false;
    bool jumpHeld_ = false;
    bool useHeld_ = false;
    std::uint32_t count_ = 0;
};

ClassDef* PlayerClass();

// The player of a client entering the world, at the player start: null when
// the engine could not make it.
CPlayer* MakePlayer(CServerClient* client);
// The client's player, or null.
CPlayer* PlayerOf(CServerClient* client);

}  // namespace game

// Which of the objects the sample game plays with the loaded world holds,
// so that a world lacking some still plays and says what it lacks.
#pragma once

#include <cstdint>
#include <string>

class IQVServer;

namespace game {

enum class WorldPart : std::uint8_t { kPlayerStart, kLight, kDoor, kLift, kPickup, kAmbientSound, kCount };

// A member of each world object's class: counts the object while it lives.
class Present {
public:
    explicit Present(WorldPart part);
    ~Present();
    Present(const Present&) = delete;
    Present& operator=(const Present&) = delete;

private:
    WorldPart part_;
};

// The class names of the parts no live object is, comma separated; empty
// when the world has them all.
std::string MissingWorldParts();
// One console line naming what the world lacks; nothing when it lacks
// nothing.
void ReportMissingWorldParts(IQVServer& server);

}  // namespace game

// The engine's resource loader as the sample game starts it: loads at once
// on the main thread, so a sound the game plays is there when it starts,
// into a counting allocator of the engine's as the load context.
#pragma once

class IQVClient;

namespace game {

// False, with one console line, when the loader cannot load: files that go
// through it (the sounds among them) then stay silent or blank.
bool StartResourceLoads(IQVClient& client);

}  // namespace game

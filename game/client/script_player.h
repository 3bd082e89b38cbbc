// Plays a command script one client frame at a time: the keys each frame
// holds, the facing after its turns, the marks due and the end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/client/command_script.h"
#include "game/client/player_keys.h"

struct ScriptFrame {
    PlayerKeys keys;
    std::vector<std::string> marks;  // taken before this frame's input
    std::vector<std::string> commands;  // console commands run after the marks
    bool ended = false;              // the script is over: end the engine
    std::string error;               // why it ended early; empty when it ran out or quit
};

class ScriptPlayer {
public:
    explicit ScriptPlayer(CommandScript script) : script_(std::move(script)) {}

    // How many objects of a type the client has, for waitfor.
    using ObjectCounter = std::function<std::uint32_t(std::uint32_t type)>;
    ScriptFrame Next(float* yaw, const ObjectCounter& countObjects);
    bool Ended() const { return ended_; }

private:
    CommandScript script_;
    std::size_t next_ = 0;
    std::uint32_t framesDone_ = 0;  // of the step at next_
    bool ended_ = false;
};

// The command script of a headless run: one step a line, read from a user
// file. Durations count frames, so a run on the stepped clock walks the same
// path every time.
//
//   walk forward|back <frames>     strafe left|right <frames>
//   turn <degrees>                 (at once; positive turns right)
//   jump                           use            (each held for one frame)
//   wait <frames>                  mark <name>
//   waitfor <object type> <count> <most frames>   (until that many objects
//                                  of the type are in the client's world)
//   console <command>              (runs one console command, no arguments)
//   quit
// Blank lines and lines starting with '#' are skipped. A bad line ends the
// script there: the steps before it run, and the report names the line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ScriptStepKind { Walk, Strafe, Turn, Jump, Use, Wait, Mark, WaitFor, Console, Quit };

struct ScriptStep {
    ScriptStepKind kind = ScriptStepKind::Wait;
    std::int32_t direction = 0;  // walk: +1 forward; strafe: +1 right
    std::uint32_t frames = 0;    // walk, strafe, wait; waitfor: the most it waits
    float degrees = 0.0f;        // turn
    std::string name;            // mark; console: the command
    std::uint32_t objectType = 0;
    std::uint32_t objectCount = 0;
    std::uint32_t line = 0;
};

struct CommandScript {
    std::vector<ScriptStep> steps;
    // The first bad line (1-based) and why; 0 when every line was read.
    std::uint32_t badLine = 0;
    std::string error;
};

inline constexpr std::uint32_t kScriptMaxFrames = 1'000'000;
inline constexpr std::size_t kScriptMaxMarkName = 64;
inline constexpr std::size_t kScriptMaxCommandName = 64;

CommandScript ParseCommandScript(std::string_view text);

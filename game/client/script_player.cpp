/*
 * Runs the script as a small state machine, one call per frame. Turns, marks and console commands
 * take no time, so the loop gathers them until it meets a step that uses up the frame or ends the
 * script. The place in the script and the frames spent on the current step carry over between
 * calls, and the frame count returns to 0 whenever a timed step finishes. After the end, each call
 * reports only that it is over, without repeating the error.
 */
#include "game/client/script_player.h"

#include <cmath>
#include <numbers>

namespace {

constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180.0f;

float Turned(float yaw, float degrees) {
    constexpr float kFullTurn = 2.0f * std::numbers::pi_v<float>;
    // From 350 degrees, a turn of 20 gives 10; from 0, a turn of -90 comes out negative and is
    // lifted to 270.
    float turned = std::fmod(yaw + degrees * kRadiansPerDegree, kFullTurn);
    if (turned < 0.0f) turned += kFullTurn;
    return turned;
}

}  // namespace

ScriptFrame ScriptPlayer::Next(float* yaw, const ObjectCounter& countObjects) {
    ScriptFrame frame;
    if (ended_) {
        frame.ended = true;
        return frame;
    }
    while (next_ < script_.steps.size()) {
        const ScriptStep& step = script_.steps[next_];
        switch (step.kind) {
            case ScriptStepKind::Turn:
                *yaw = Turned(*yaw, step.degrees);
                ++next_;
                continue;
            case ScriptStepKind::Mark:
                frame.marks.push_back(step.name);
                ++next_;
                continue;
            case ScriptStepKind::Console:
                frame.commands.push_back(step.name);
                ++next_;
                continue;
            case ScriptStepKind::Quit:
                ended_ = true;
                frame.ended = true;
                return frame;
            case ScriptStepKind::WaitFor:
                // Tested before the timeout, so objects that turn up at the last moment still
                // count. Without a counter the step can only time out.
                if (countObjects && countObjects(step.objectType) >= step.objectCount) {
                    ++next_;
                    framesDone_ = 0;
                    continue;
                }
                // With a limit of 3, three calls return frames without keys and the fourth ends
                // the script.
                if (framesDone_ >= step.frames) {
                    ended_ = true;
                    frame.ended = true;
                    frame.error = "waitfor on line " + std::to_string(step.line) + " timed out";
                    return frame;
                }
                ++framesDone_;
                return frame;
            default:
                break;
        }
        // A step of frames: this frame is one of them.
        const std::uint32_t length = (step.kind == ScriptStepKind::Jump || step.kind == ScriptStepKind::Use) ? 1 : step.frames;
        switch (step.kind) {
            case ScriptStepKind::Walk:
                (step.direction > 0 ? frame.keys.forward : frame.keys.back) = true;
                break;
            case ScriptStepKind::Strafe:
                (step.direction > 0 ? frame.keys.right : frame.keys.left) = true;
                break;
            case ScriptStepKind::Jump:
                frame.keys.jump = true;
                break;
            case ScriptStepKind::Use:
                frame.keys.use = true;
                break;
            default:
                break;
        }
        // A walk of 3 frames holds its key for three calls and moves on during the third. As the
        // count rises before the test, a length of 0 still takes one frame.
        if (++framesDone_ >= length) {
            ++next_;
            framesDone_ = 0;
        }
        return frame;
    }
    // Out of steps: a bad line stopped the script, or it simply ran out.
    ended_ = true;
    frame.ended = true;
    // The steps stored ahead of the bad line have been played by now, so its error surfaces only
    // here.
    if (script_.badLine) frame.error = "line " + std::to_string(script_.badLine) + ": " + script_.error;
    return frame;
}

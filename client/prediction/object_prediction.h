// Smoothing of the positions and rotations the server sends: a short
// history of position samples per object, played along a curve on a clock
// that runs behind the server, extrapolated when the samples run out and
// snapped when the guess drifts too far; rotations blend over one expected
// update interval. Main thread only.
#pragma once

#include <cstdint>

#include "qv_math_rotation.h"
#include "qv_math_vector.h"

class CClientShell;
class CQVObject;
struct CClientObjData;

// The expected update interval: "NetMinUnguaranteedPeriod" 50 ms plus a frame.
inline constexpr double kPredictionUpdateInterval = 0.066;
inline constexpr float kPredictionDivergenceFactor = 0.14f;
inline constexpr float kPredictionMinDivergence = 80.0f;
inline constexpr float kPredictionSamePosition = 0.1f;
inline constexpr float kPredictionSameRotation = 0.001f;
inline constexpr std::uint32_t kPredictionsPerBlock = 16;

// Seconds of the engine's one monotonic clock in double precision; every
// time prediction reads comes from here, so tests move it with the clock.
double cl_PredictionNow();

// A server position for the object; time is the server's send time in
// seconds. Without a session the position is applied at once.
void AddPositionSample(CClientShell* session, CQVObject& object, const QVVector& position, bool jump, bool reset,
                       double time);
void AddRotationSample(CClientShell* session, CQVObject& object, const QVRotation& rotation, double time, bool jump);
// Once per client frame.
void UpdatePredictedObjects(CClientShell& session);
// Objects with flags 0x20 move through the physics move, others through
// the client manager (a teleport places it without being held off by what
// it touches); then the game hears of the move.
void MovePredictedObject(CQVObject& object, const QVVector& position, bool teleport = false);

// The record's prediction goes back to its pool (out of any list first).
void cl_FreePrediction(CClientObjData& record);
// Records taken from the pool and not yet given back.
std::uint32_t cl_PredictionsInUse();
// The smoothing clock starts again now (a world load).
void cl_ResetSmoothingClock();

// The moves of characters (flags2 0x0001): the object is an upright
// cylinder swept from its position towards the target against the blocker
// polygons and the other objects. It stops 0.1 in front of what it hits,
// slides along up to two surfaces, steps up onto ledges when its flags2 let
// it, keeps or changes its ground by a short probe below, and touches the
// objects around where it ends.
#pragma once

#include <cstdint>
#include <vector>

#include "qv_math_vector.h"
#include "world/move/move_context.h"
#include "world/sweep/shape_sweep.h"

// Added to the physics interface's step-height setting.
inline constexpr float kStepHeightBias = 0.5f;
// Ground whose normal has at least this y is walkable.
inline constexpr float kWalkableNormalY = 0.7071f;
// The shape grows by this for the final touch pass.
inline constexpr float kTouchGrowth = 0.2f;
inline constexpr std::uint32_t kSlidePasses = 5;
// A step is taken only when it gets this much further than sliding.
inline constexpr float kStepGainFactor = 1.01f;
// Polygon flag that keeps a hit polygon from starting a step.
inline constexpr std::uint8_t kPolyFlagNoStep = 0x04;

class CollisionQuery {
public:
    CollisionQuery(MoveContext& context, std::uint32_t moveFlags);

    void SetShape(const QVVector& dims);
    // The whole move from the object's position; `position` is where it ends.
    void Move(const QVVector& target, QVVector& position);
    // The first contact on the segment, backed off 0.1 along its normal.
    void Sweep(const QVVector& from, const QVVector& to, SweepResult& result);
    // True when any pass hit; `stepFlag` (may be null) tells whether a hit
    // polygon forbids stepping.
    bool SlideMove(const QVVector& from, const QVVector& to, QVVector& position, bool* stepFlag);
    void StepMove(const QVVector& from, const QVVector& to, QVVector& position);
    void ProbeGround(const QVVector& position);
    void TouchObjects(const QVVector& from, const QVVector& to);
    // Every object whose tree node the shape's box around the segment touches.
    void GatherObjects(const QVVector& from, const QVVector& to, std::vector<CQVObject*>& found) const;
    bool BlocksSweep(const CQVObject& other) const;
    bool TouchesOnly(const CQVObject& other, bool solid) const;

    float GetStepHeight() const { return stepHeight_; }
    const SweepShape& GetShape() const { return shape_; }

private:
    void SweepBlockers(const QVVector& from, const QVVector& to, SweepResult& result) const;
    void StandOn(const SweepResult& hit);

    CQVObject& object_;
    std::uint32_t flags_;
    std::uint16_t flags2_;
    QVVector halfExtents_;
    IQVPhysics* physics_;
    CWorldTree* worldTree_;
    MoveCallbacks& callbacks_;
    std::uint8_t side_;
    bool leaveGround_;
    bool teleport_;
    SweepShape shape_;  // radius r, half height h and bounding radius
    float halfRadius_ = 0.0f;
    float stepHeight_ = 0.0f;
};

// Whether every component is finite.
bool IsFiniteVector(const QVVector& v);

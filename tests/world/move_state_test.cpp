/*
 * Checks how DoUpdateMovement turns velocity and acceleration into the offset of one time step.
 * StepOnce passes in copies and returns the results, but the object's own fields can change as
 * well, so some tests look at both. An object on nothing moves freely; one held by a Ground is
 * slowed by friction, stays put on a walkable slope or slides down a steep one. The friction
 * formula is compared with worked numbers, a numeric integration and a long double solution.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "objects/base/qv_object.h"
#include "tests/world/support/move_world.h"
#include "world/bsp/world_bsp.h"
#include "world/move/move_state.h"

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

// Ground of a given slope (rising along +x) that an object can stand on:
// a polygon node as touched data, on an unrotated support.
struct Ground {
    QVVector normal;
    WorldPoly poly;
    WorldBspNode node;
    CQVObject support{OBJTYPE_WORLDMODEL};

    // Tips the upright normal towards -x: 30 degrees gives (-0.5, 0.866, 0), ground that climbs
    // along +x.
    explicit Ground(float degrees) : Ground(QVVector(-std::sin(degrees * kDegrees), std::cos(degrees * kDegrees), 0)) {}
    explicit Ground(const QVVector& n) : normal(n) {
        // The node leads to poly and poly to normal inside this same object, so a copied Ground
        // would still point into the old one.
        poly.normal = &normal;
        node.poly = &poly;
    }
    void Hold(CQVObject& object) { object.SetStandingOn(&support, &node); }
};

struct Step {
    QVVector offset;
    QVVector velocity;
    QVVector acceleration;
};

// DoUpdateMovement changes its velocity and acceleration arguments in place. Copies keep those
// results apart from what it writes to the object, a difference that the rest test depends on.
Step StepOnce(const MoveState& state, CQVObject& object, bool gravity, float dt) {
    Step step;
    step.velocity = object.velocity;
    step.acceleration = object.acceleration;
    DoUpdateMovement(state, object, step.offset, step.velocity, step.acceleration, gravity, dt);
    return step;
}

TEST(MoveState, GlobalForceAndItsDirection) {
    MoveState state;
    EXPECT_EQ(state.globalForce, QVVector(0, -980, 0));
    EXPECT_EQ(state.forceDirection, QVVector(0, -1, 0));
    // Minus the cosine of 45 degrees. With the force straight down, its direction dotted with a
    // ground normal gives -0.719 at 44 degrees and -0.695 at 46, the two slopes between which
    // holding turns into sliding further down.
    EXPECT_EQ(state.walkableSlopeLimit, -0.7071f);
    state.SetGlobalForce({0, 0, 300});
    EXPECT_EQ(state.forceDirection, QVVector(0, 0, 1));
    state.SetGlobalForce({0, 0.00001f, 0});
    EXPECT_EQ(state.globalForce, QVVector(0, 0.00001f, 0));
    EXPECT_EQ(state.forceDirection, QVVector(0, 0, 0));

    QVVector v{3, 4, 0};
    // Length 5 becomes 10, so each part doubles. A zero vector has no direction to stretch and
    // must come back as zero.
    ScaleToLength(v, 10);
    EXPECT_EQ(v, QVVector(6, 8, 0));
    QVVector zero;
    ScaleToLength(zero, 10);
    EXPECT_EQ(zero, QVVector(0, 0, 0));
}

TEST(MoveState, ObjectsComeToRestOnlyOnTheirOwnFieldsWhenStanding) {
    const MoveState state;
    // Standing on walkable ground, small velocity: the fields become zero.
    CQVObject standing(OBJTYPE_MODEL);
    CQVObject floor(OBJTYPE_WORLDMODEL);
    standing.SetStandingOn(&floor, nullptr);
    standing.velocity = {0.2f, 0.1f, 0.1f};
    standing.acceleration = {0.1f, 0, 0};
    standing.internalFlags |= kInternalMovePending;
    const Step rest = StepOnce(state, standing, true, 10.0f);
    EXPECT_EQ(rest.offset, QVVector(0, 0, 0));
    EXPECT_EQ(standing.velocity, QVVector(0, 0, 0));
    EXPECT_EQ(standing.acceleration, QVVector(0, 0, 0));
    EXPECT_EQ(standing.internalFlags & kInternalMovePending, 0);

    // Not affected by the force: only the working copy is zeroed.
    CQVObject floating(OBJTYPE_MODEL);
    const QVVector small{0.2f, 0.1f, 0.0f};  // squared length 0.05
    floating.velocity = small;
    floating.internalFlags |= kInternalMovePending;
    const Step drift = StepOnce(state, floating, false, 1.0f);
    EXPECT_EQ(drift.offset, QVVector(0, 0, 0));
    EXPECT_EQ(drift.velocity, QVVector(0, 0, 0));
    // The object keeps its small velocity, yet its pending flag is cleared just as for the
    // standing one.
    EXPECT_EQ(floating.velocity, small);
    EXPECT_EQ(floating.internalFlags & kInternalMovePending, 0);
}

TEST(MoveState, MovementTable) {
    // A slope below zero skips Hold, so k plays no part: the fall keeps its sideways 10 and drops
    // 0.5 x 980 x 0.25 = 122.5. On walkable ground gravity is left out unless the object moves
    // upwards, as with velocity 50 over 0.01 s: 0.5 - 0.049 = 0.451.
    struct Case {
        const char* name;
        float slope;  // degrees of the ground stood on; < 0: standing on nothing
        bool gravity;
        QVVector velocity;
        QVVector acceleration;
        float k;
        float dt;
        QVVector offset;
        QVVector velocityOut;
        QVVector accelerationOut;
    };
    // The own push (300, 400) has length 500 and keeps it when turned along the ground, dipping by
    // about 1 in 300. The walk up the ramp stays level in the result: y is 0 and the numbers equal
    // those of the flat landing.
    const Case cases[] = {
        {"falls", -1, true, {10, 0, 0}, {}, 5, 0.5f, {5, -122.5f, 0}, {10, -490, 0}, {0, -980, 0}},
        {"no gravity integrates", -1, false, {10, 0, 0}, {4, 0, 0}, 5, 2, {28, 0, 0}, {18, 0, 0}, {4, 0, 0}},
        {"flat ground without friction ignores gravity", 0, true, {50, 0, 0}, {}, 0, 10, {500, 0, 0}, {50, 0, 0},
         {}},
        {"k 0 is plain integration", 0, true, {10, 0, 0}, {100, 0, 0}, 0, 0.5f, {17.5f, 0, 0}, {60, 0, 0},
         {100, 0, 0}},
        {"leaving the ground takes gravity", 0, true, {0, 50, 0}, {}, 5, 0.01f, {0, 0.451f, 0}, {0, 40.2f, 0},
         {0, -980, 0}},
        {"an own push off the ground is turned into it", 0, true, {}, {300, 400, 0}, 0, 1, {250, -0.8333f, 0},
         {499.9983f, -1.6666f, 0}, {499.9983f, -1.6666f, 0}},
        // Friction over 0.1 s at k 5: v e^-0.5 and v (1 - e^-0.5) / 5.
        {"a landing keeps none of its fall", 0, true, {100, -500, 0}, {}, 5, 0.1f, {7.86939f, 0, 0},
         {60.6531f, 0, 0}, {}},
        {"a level walk up a ramp keeps its speed", 30, true, {100, 0, 0}, {}, 5, 0.1f, {7.86939f, 0, 0},
         {60.6531f, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        const MoveState state;
        CQVObject object(OBJTYPE_MODEL);
        Ground ground(c.slope < 0 ? 0 : c.slope);
        if (c.slope >= 0) ground.Hold(object);
        object.velocity = c.velocity;
        object.acceleration = c.acceleration;
        object.motionCoefficient = c.k;
        const Step step = StepOnce(state, object, c.gravity, c.dt);
        ExpectVectorNear(step.offset, c.offset, 2e-3f, c.name);
        ExpectVectorNear(step.velocity, c.velocityOut, 2e-3f, c.name);
        ExpectVectorNear(step.acceleration, c.accelerationOut, 2e-3f, c.name);
        EXPECT_EQ(object.velocity, step.velocity) << c.name;
    }
}

// The limit lies between 44 and 46 degrees. Below it gravity is cancelled completely; above it the
// object gets all 980 along the slope, not the 980 x sin 50 = 751 that projecting gravity onto the
// steepest one would leave.
TEST(MoveState, ThirtyDegreesHoldsAndFiftySlidesAtTheFullForce) {
    const MoveState state;
    for (const float slope : {30.0f, 44.0f, 46.0f, 50.0f}) {
        CQVObject object(OBJTYPE_MODEL);
        Ground ground(slope);
        ground.Hold(object);
        object.velocity = {0, 0, 1};  // across the slope: neither up nor down
        const Step step = StepOnce(state, object, true, 0.1f);
        if (slope < 45.0f) {
            EXPECT_EQ(step.acceleration, QVVector(0, 0, 0)) << slope;
            EXPECT_NEAR(step.offset.x, 0.0f, 1e-6f) << slope;
            EXPECT_NEAR(step.offset.y, 0.0f, 1e-6f) << slope;
            // Friction: v (1 - e^-kt) / k.
            EXPECT_NEAR(step.offset.z, (1.0f - std::exp(-0.5f)) / 5.0f, 1e-6f) << slope;
            continue;
        }
        EXPECT_NEAR(step.acceleration.Mag(), 980.0f, 1e-2f) << slope;
        EXPECT_NEAR(step.acceleration.Dot(ground.normal), 0.0f, 1e-2f) << slope;
        EXPECT_LT(step.acceleration.y, 0.0f) << slope;
        EXPECT_LT(step.acceleration.x, 0.0f) << slope;  // the ground rises along +x
        // Steep ground has no friction: z covers the full 1 x 0.1, and 0.005 is half of 0.1
        // squared.
        ExpectVectorNear(step.offset, QVVector(0, 0, 0.1f) + step.acceleration * 0.005f, 1e-4f, "slide offset");
    }
}

TEST(MoveState, FrictionClosedFormAgreesWithNumericIntegration) {
    const MoveState state;
    const QVVector a0{200, 0, 30};
    const QVVector v0{-40, 0, 80};
    constexpr float k = 3.0f;
    constexpr float dt = 0.7f;
    CQVObject object(OBJTYPE_MODEL);
    Ground ground(0);
    ground.Hold(object);
    object.velocity = v0;
    object.acceleration = a0;
    object.motionCoefficient = k;
    const Step step = StepOnce(state, object, true, dt);

    // dv/dt = a - k v by the midpoint rule in double.
    double v[3] = {v0.x, v0.y, v0.z};
    double x[3] = {0, 0, 0};
    const double a[3] = {a0.x, a0.y, a0.z};
    constexpr int kSteps = 100000;
    const double h = dt / kSteps;
    for (int i = 0; i < kSteps; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The speed half a small step ahead. Using it for both position and speed leaves an
            // error that shrinks with the square of h, far below the tolerance.
            const double mid = v[j] + 0.5 * h * (a[j] - k * v[j]);
            x[j] += h * mid;
            v[j] += h * (a[j] - k * mid);
        }
    }
    ExpectVectorNear(step.offset, QVVector(static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(x[2])),
               1e-3f, "offset");
    ExpectVectorNear(step.velocity, QVVector(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])),
               1e-3f, "velocity");
}

// The friction step's factors of v and a in the offset, (1 - e^-x) / k and
// (x - 1 + e^-x) / k^2 with x = k dt, in long double: summed as their
// series below x = 1, where the closed forms cancel, else as written.
struct ExactFriction {
    // g serves twice: it scales v in the offset and a in the velocity. f is e^-x, the share of v
    // that is left.
    long double g;
    long double h;
    long double f;
};

ExactFriction ExactFrictionFactors(long double k, long double dt) {
    const long double x = k * dt;
    const long double f = std::exp(-x);
    // The smallest x tested is 1e-7 x 0.02 = 2e-9. There x - 1 + e^-x is about 2e-18, which
    // rounding of the terms near 1 would swamp.
    if (x >= 1) return {(1 - f) / k, (x - 1 + f) / (k * k), f};
    // sum (-x)^n / (n + 1)! and sum (-x)^n / (n + 2)!
    long double g = 0;
    long double h = 0;
    long double gTerm = 1;
    long double hTerm = 0.5L;
    for (int n = 0; n < 40; ++n) {
        g += gTerm;
        h += hTerm;
        // Each term follows from the last: gTerm runs 1, -x/2, x^2/6 and hTerm 1/2, -x/6, x^2/24.
        // With x below 1, forty terms are more than enough.
        gTerm *= -x / (n + 2);
        hTerm *= -x / (n + 3);
    }
    // The sums are still per unit of time: (1 - e^-x) / k equals dt times (1 - e^-x) / x, and h
    // needs dt squared.
    return {g * dt, h * dt * dt, f};
}

TEST(MoveState, GroundFrictionMatchesTheExactSolutionForEveryCoefficient) {
    const QVVector v0{40, 0, -20};
    for (const float a : {3000.0f, -50.0f, 1e5f}) {
        for (const float k : {1e-7f, 1e-4f, 0.001f, 0.05f, 1.0f, 5.0f, 300.0f, 1e6f}) {
            for (const float dt : {1.0f, 0.02f}) {
                const MoveState state;
                CQVObject object(OBJTYPE_MODEL);
                Ground ground(0);
                ground.Hold(object);
                const QVVector a0{a, 0, a * 0.5f};
                object.velocity = v0;
                object.acceleration = a0;
                object.motionCoefficient = k;
                const Step step = StepOnce(state, object, true, dt);
                const ExactFriction e = ExactFrictionFactors(k, dt);
                const float vs[3] = {v0.x, v0.y, v0.z};
                const float as[3] = {a0.x, a0.y, a0.z};
                const float offsets[3] = {step.offset.x, step.offset.y, step.offset.z};
                const float velocities[3] = {step.velocity.x, step.velocity.y, step.velocity.z};
                for (int i = 0; i < 3; ++i) {
                    const long double offset = vs[i] * e.g + as[i] * e.h;
                    const long double velocity = vs[i] * e.f + as[i] * e.g;
                    // Float precision of the terms that make up each value.
                    const long double offsetScale = std::fabs(vs[i] * e.g) + std::fabs(as[i] * e.h);
                    const long double velocityScale = std::fabs(vs[i] * e.f) + std::fabs(as[i] * e.g);
                    // The tolerance follows the size of the terms, not of the result, since v and
                    // a can have opposite signs and nearly cancel. On y both are zero, so the
                    // tolerance is zero too and the result must be exactly 0.
                    EXPECT_NEAR(offsets[i], static_cast<double>(offset), static_cast<double>(4e-7L * offsetScale))
                        << "a " << a << " k " << k << " dt " << dt << " axis " << i;
                    EXPECT_NEAR(velocities[i], static_cast<double>(velocity),
                                static_cast<double>(4e-7L * velocityScale))
                        << "a " << a << " k " << k << " dt " << dt << " axis " << i;
                }
            }
        }
    }
    // As k tends to 0 the step is plain integration: 3000 forwards for a
    // second is 1500 units.
    const MoveState state;
    CQVObject object(OBJTYPE_MODEL);
    Ground ground(0);
    ground.Hold(object);
    object.acceleration = {3000, 0, 0};
    object.motionCoefficient = 0.001f;
    // Friction first takes off a k dt^3 / 6 = 3000 x 0.001 / 6 = 0.5, hence 1499.5.
    EXPECT_NEAR(StepOnce(state, object, true, 1.0f).offset.x, 1499.5f, 0.01f);
}

TEST(MoveState, NoForceAndNoProjectionGiveNoNaN) {
    const auto finite = [](const QVVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    // No force at all: the ground counts as walkable.
    MoveState weightless;
    weightless.SetGlobalForce({});
    CQVObject drifting(OBJTYPE_MODEL);
    Ground flat(0);
    flat.Hold(drifting);
    drifting.velocity = {10, 0, 0};
    const Step still = StepOnce(weightless, drifting, true, 0.1f);
    EXPECT_TRUE(finite(still.offset) && finite(still.velocity) && finite(still.acceleration));
    EXPECT_EQ(still.acceleration, QVVector(0, 0, 0));

    // Steep ground along which force plus acceleration has no part.
    const MoveState state;
    CQVObject pressed(OBJTYPE_MODEL);
    Ground wall(QVVector{-1, 0, 0});
    wall.Hold(pressed);
    // Gravity cancels the 980 and leaves 50 along the normal. Without the normal part nothing
    // remains, and stretching nothing to a full length would divide by zero.
    pressed.acceleration = QVVector{0, 980, 0} + wall.normal * 50.0f;
    const Step stuck = StepOnce(state, pressed, true, 0.1f);
    EXPECT_TRUE(finite(stuck.offset) && finite(stuck.velocity) && finite(stuck.acceleration));
    EXPECT_EQ(stuck.acceleration, QVVector(0, 0, 0));
}

}  // namespace

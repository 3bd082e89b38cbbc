// Seeded random box moves against world models of the brush shapes the
// sample world is built from (slabs, a door, ramps of 30, 45 and 60
// degrees), in world space and turned in their own space, checked against
// an independent separating-axis test of the box and the solid.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/base/random.h"
#include "support/recording_move_callbacks.h"
#include "tests/world/support/brush_oracle.h"
#include "tests/world/support/move_world.h"
#include "world/move/world_model_sweep.h"

namespace {

constexpr float kDegrees = 3.14159265f / 180.0f;
// A start at least this clear of the solid counts as clear; an end may be
// this far into it (the sweeps' own plane tolerance is 0.001).
constexpr double kClear = 0.05;
constexpr double kInside = 0.01;

struct Shape {
    const char* name;
    Brush brush;
};

// The ramps share a height of 48 and get their angle from the width: 48 / 83.138 is the tangent of
// 30 degrees, 48 / 48 of 45 and 48 / 27.712 of 60.
std::vector<Shape> SampleShapes() {
    return {
        {"slab", BoxBrush({-64, 0, -50}, {64, 24, 50})},
        {"door", BoxBrush({-32, 0, -4}, {32, 128, 4})},
        {"ramp 30", RampBrush({-41.569f, 0, -50}, {41.569f, 48, 50})},
        {"ramp 45", RampBrush({-24, 0, -50}, {24, 48, 50})},
        {"ramp 60", RampBrush({-13.856f, 0, -50}, {13.856f, 48, 50})},
    };
}

struct Placement {
    const char* name;
    // The rotation counts only when this is true; Build does not read it for a world space shape.
    bool ownSpace;
    QVRotation rotation;
};

std::vector<Placement> Placements() {
    // A unit quaternion holds the sine and cosine of half the angle, so a turn of 30 degrees about
    // y is built from 15.
    const float half = 30 * kDegrees * 0.5f;
    return {
        {"world space", false, {}},
        {"turned 30 degrees", true, {0, std::sin(half), 0, std::cos(half)}},
        {"tilted", true, quat_FromEuler(0.3f, 0.7f, 0.1f)},
    };
}

class RandomBoxMoves : public ::testing::Test {
protected:
    struct Scene {
        MoveWorld world;
        CWorldModelObject* model = nullptr;
        std::vector<Brush> placed;
    };

    // Builds the model and a world space copy of its brush for the oracle, and the two must
    // describe the same solid. An own space brush is placed with the model's own objectToWorld; a
    // world space brush is shifted first and the model is made from the result.
    void Build(Scene& scene, const Shape& shape, const Placement& placement) {
        const QVVector at{200, 50, -100};
        if (placement.ownSpace) {
            const WorldBsp& bsp = scene.world.Bsp({shape.brush}, true);
            scene.model = &scene.world.Model(bsp, at, placement.rotation);
            scene.placed = PlaceBrushes({shape.brush}, scene.model->objectToWorld);
        } else {
            QVMatrix34 shift = QVMatrix34::Identity();
            shift.At(0, 3) = at.x;
            shift.At(1, 3) = at.y;
            shift.At(2, 3) = at.z;
            scene.placed = PlaceBrushes({shape.brush}, shift);
            scene.model = &scene.world.Model(scene.placed);
        }
    }

    float Unit() { return static_cast<float>(random.NextUnit()); }
    float Between(float lo, float hi) { return lo + (hi - lo) * Unit(); }
    // Braced initialisers are evaluated from left to right, so x, y and z take their random draws
    // in that order.
    QVVector Around(const QVVector& centre, float reach) {
        return centre + QVVector{Between(-reach, reach), Between(-reach, reach), Between(-reach, reach)};
    }

    // A box of random size at a start clear of the solid, and a target
    // through or near it.
    struct Move {
        QVVector start;
        QVVector target;
        QVVector dims;
    };
    // Draws again until the start is clear, since a box that begins inside the solid would prove
    // nothing about the sweep. Three moves in four aim at a point within 40 of the centre on each
    // axis; the factor of 0.2 to 1.8 makes them stop short of that point or run past it.
    Move RandomMove(const oracle::ConvexSolid& solid, const QVVector& centre) {
        for (;;) {
            Move move;
            move.dims = {Between(2, 24), Between(2, 40), Between(2, 24)};
            move.start = Around(centre, 110);
            if (solid.Separation(move.start, move.dims) < kClear) continue;
            // Most moves aim through the solid, the rest anywhere near it.
            move.target = random.NextBelow(4) == 0 ? Around(centre, 110)
                                                   : move.start + (Around(centre, 40) - move.start) * Between(0.2f, 1.8f);
            return move;
        }
    }

    // The fixed seed makes a failure repeatable. One generator runs through the whole test, so
    // adding a shape or a draw changes the moves that come after it.
    CRandom random{20261227};
};

TEST_F(RandomBoxMoves, EveryMoveFromAClearStartEndsClearOfTheSolid) {
    constexpr int kMoves = 5000;
    for (const Shape& shape : SampleShapes()) {
        for (const Placement& placement : Placements()) {
            Scene scene;
            Build(scene, shape, placement);
            const oracle::ConvexSolid solid(scene.placed.front());
            const QVVector centre = scene.model->pos;
            CQVObject& box = scene.world.Box({0, 1000, 0}, {1, 1, 1});
            RecordingMoveCallbacks callbacks(true);
            CollisionRecord record;
            callbacks.current = &record;
            MoveContext context;
            context.worldTree = &scene.world.Tree();
            context.callbacks = &callbacks;
            context.object = &box;
            context.side = kMoveSideServer;
            // Five shapes, three placements, two modes and 5000 moves make 150000 sweeps. The two
            // modes get different moves, because the generator runs on between them.
            for (const std::uint8_t pushOut : {1, 0}) {
                int inside = 0;
                double deepest = 0;
                std::string first;
                for (int i = 0; i < kMoves; ++i) {
                    const Move move = RandomMove(solid, centre);
                    box.SetDimsNoNotify(move.dims);
                    // A sweep can change the velocity, so it is cleared to keep one move from
                    // affecting the next.
                    box.velocity = {};
                    QVVector end = move.target;
                    MoveAgainstWorldModel(end, move.start, box, context, *scene.model, pushOut);
                    const double separation = solid.Separation(end, move.dims);
                    // Separation is negative inside the solid, so an end up to 0.01 deep still
                    // passes.
                    if (separation >= -kInside) continue;
                    // Failures are counted but only the first is described, so a broken sweep
                    // gives one message per combination instead of thousands.
                    if (inside++ == 0) {
                        first = "move " + std::to_string(i) + " from (" + std::to_string(move.start.x) + ", " +
                                std::to_string(move.start.y) + ", " + std::to_string(move.start.z) + ") to (" +
                                std::to_string(move.target.x) + ", " + std::to_string(move.target.y) + ", " +
                                std::to_string(move.target.z) + ") dims (" + std::to_string(move.dims.x) + ", " +
                                std::to_string(move.dims.y) + ", " + std::to_string(move.dims.z) + ")";
                    }
                    // The most negative separation is the deepest; the message turns its sign
                    // round.
                    deepest = std::fmin(deepest, separation);
                }
                EXPECT_EQ(inside, 0) << shape.name << ", " << placement.name << (pushOut ? ", push-out" : ", back-up")
                                     << ": deepest " << -deepest << ", first " << first;
            }
        }
    }
}

}  // namespace

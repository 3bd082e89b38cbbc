// Character sweeps among 1600 crates through the collision query, whose
// candidates come from the world tree, against the same sweep tried on every
// crate in turn. Both reach the same fraction; the tree should be many
// times faster.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>
#include <vector>

#include "bench_times.h"
#include "core/base/random.h"
#include "objects/base/qv_object.h"
#include "support/byte_in_stream.h"
#include "tests/world/support/tree_object_owner.h"
#include "tools/world/bsp_writer.h"
#include "world/move/collision_query.h"
#include "world/move/move_flags.h"
#include "world/move/world_model_push.h"
#include "world/tree/world_tree.h"

namespace {

// Sweeps one character along 500 level paths among a grid of crates, once through
// CollisionQuery::Sweep with the world tree and once by testing the crates in turn. One Scene
// holds the tree, the crates, the callbacks and the paths, and RunSweeps builds from it the
// context and the query that both methods use. Each benchmark reports the sum of the fractions
// reached, so the two can be compared for result as well as for speed.
constexpr int kSweeps = 500;
constexpr int kGrid = 40;


// Answers what the collision code asks with fixed values: pushing is refused, there is no physics
// interface and the frame is 16 ms. The notifications do nothing, so no game logic enters the
// timing.
class BenchCallbacks final : public MoveCallbacks {
public:
    void OnObjectMoved(CQVObject&, std::uint32_t) override {}
    CollisionRecord** GetCollisionRecordSlot() override { return &current; }
    void OnTouch(CQVObject&, CQVObject*, const QVVector&, float) override {}
    void OnContact(CQVObject&, CQVObject&) override {}
    void OnMoveBegin(CQVObject&) override {}
    void OnMoveEnd(MoveContext&) override {}
    bool CanPush(const MoveContext&, CQVObject&, CQVObject&) override { return false; }
    void OnPushBlocked(CQVObject&, CQVObject&) override {}
    void OnMoveTarget(const MoveContext&, const QVVector&) override {}
    bool IsServer() override { return true; }
    const char* GetClassName(CQVObject&) override { return "BenchObject"; }
    IQVPhysics* GetPhysicsInterface() override { return nullptr; }
    std::uint32_t GetFrameMilliseconds() override { return 16; }

    CollisionRecord* current = nullptr;
};

struct Scene {
    CWorldTree tree;
    TreeObjectOwner owner{tree};
    BenchCallbacks callbacks;
    // A deque does not move its elements as it grows at the end, so the references given to the
    // tree stay valid. Declared after the tree and the owner, the crates are also destroyed before
    // them.
    std::deque<CQVObject> crates;
    CQVObject character{OBJTYPE_MODEL};
    std::vector<std::pair<QVVector, QVVector>> sweeps;

    Scene() {
        CWorldRecordWriter writer;
        writer.WorldTreeSection({-4000, -100, -4000}, {4000, 400, 4000}, UniformTreeNodeCount(5), UniformTreeBits(5));
        ByteInStream stream(writer.Take());
        if (!tree.Load(stream)) std::fprintf(stderr, "the tree did not load\n");
        for (int i = 0; i < kGrid; ++i) {
            for (int j = 0; j < kGrid; ++j) {
                CQVObject& crate = crates.emplace_back(OBJTYPE_OBJECT);
                ObjectCreateInfo info;
                info.flags = kFlagSolid;
                info.pos = {-3900.0f + 200.0f * i, 20, -3900.0f + 200.0f * j};
                crate.Init(&owner, info);
                // The size is set before InsertObject, so the tree gets the crate with its final
                // dims.
                crate.SetDimsNoNotify({20, 20, 20});
                tree.InsertObject(crate);
            }
        }
        ObjectCreateInfo info;
        info.flags = kFlagSolid;
        info.flags2 = kFlags2CollisionQuery;
        // The character has no owner and is not put into the tree; the query gets it through
        // context.object.
        character.Init(nullptr, info);
        character.SetDimsNoNotify({16, 36, 16});
        CRandom random(7);
        const auto range = [&random](float lo, float hi) {
            return lo + static_cast<float>(random.NextUnit()) * (hi - lo);
        };
        for (int k = 0; k < kSweeps; ++k) {
            const QVVector from{range(-3800, 3800), 36, range(-3800, 3800)};
            const QVVector by{range(-150, 150), 0, range(-150, 150)};
            sweeps.emplace_back(from, from + by);
        }
    }
    MoveContext Context() {
        MoveContext context;
        context.worldTree = &tree;
        context.callbacks = &callbacks;
        context.object = &character;
        context.side = kMoveSideServer;
        return context;
    }
};

Scene& GetScene() {
    static Scene scene;
    return scene;
}

// The query's object pass with every crate a candidate.
float SweepEveryCrate(const CollisionQuery& query, Scene& scene, const QVVector& from, const QVVector& to) {
    float fraction = 1.0f;
    for (CQVObject& crate : scene.crates) {
        if (!query.BlocksSweep(crate)) continue;
        SweepResult hit;
        // Sweeps only as far as the nearest hit so far, so hit.fraction is a part of the shortened
        // path: 0.4 found when fraction is 0.5 is 0.2 of the whole. BackOffSweepFraction gets that
        // product along with the full path.
        SweepShapeAgainstObject(query.GetShape(), crate, from, VectorLerp(from, to, fraction), hit);
        if (!hit.hit) continue;
        fraction = BackOffSweepFraction(fraction * hit.fraction, hit.normal, from, to);
        // No later crate can stop the sweep before its start.
        if (fraction <= 0.0f) break;
    }
    return fraction;
}

template <typename Sweep>
void RunSweeps(benchmark::State& state, Sweep sweep) {
    Scene& scene = GetScene();
    MoveContext context = scene.Context();
    // One query serves every sweep. It is built on context, which is declared first and so
    // outlives it.
    CollisionQuery query(context, 0);
    double total = 0;
    for (auto _ : state) {
        for (const auto& [from, to] : scene.sweeps) total += sweep(query, scene, from, to);
    }
    benchmark::DoNotOptimize(total);
    // total covers all iterations, and the division brings it back to one pass: 500 sweeps that
    // hit nothing give 500.
    state.counters["fraction sum"] = total / static_cast<double>(state.iterations());
}

void BM_SweepEveryCrate(benchmark::State& state) { RunSweeps(state, SweepEveryCrate); }

void BM_SweepThroughTree(benchmark::State& state) {
    RunSweeps(state, [](CollisionQuery& query, Scene&, const QVVector& from, const QVVector& to) {
        SweepResult result;
        query.Sweep(from, to, result);
        return result.fraction;
    });
}

BENCHMARK(BM_SweepEveryCrate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SweepThroughTree)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_Main(argc, argv, [](const TimeKeepingReporter& reporter) {
        // A number above 1 means the tree is faster.
        bench_PrintRatioLine("sweeps through the world tree / every crate tried: %.1fx the rate (no goal set)",
                             bench_RateRatio(reporter.Time("BM_SweepThroughTree"), reporter.Time("BM_SweepEveryCrate")));
    });
}

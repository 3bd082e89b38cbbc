// Refusing the attachment that would close a chain of n links: the object
// manager's cycle check, which must walk the whole chain, against the least
// any such walk costs, following the same chain through pointers already
// resolved. The ratio staying level as n grows shows the check linear.
#include <benchmark/benchmark.h>

#include "bench_times.h"

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "objects/base/object_mgr.h"
#include "objects/base/qv_object.h"

namespace {

constexpr std::int64_t kSizes[] = {512, 4096};

// Objects 1 .. n + 1, each the parent of the next.
struct Chain {
    explicit Chain(std::int64_t links) {
        for (std::int64_t i = 0; i <= links; ++i) {
            ObjectCreateInfo info;
            info.objectType = OBJTYPE_OBJECT;
            CQVObject* object = nullptr;
            om_CreateObject(mgr, nullptr, info, &object);
            object->objectId = static_cast<std::uint16_t>(i + 1);
            objects.push_back(object);
        }
        for (std::int64_t i = 0; i < links; ++i) {
            om_CreateAttachment(mgr, objects[i], objects[i + 1]->objectId, 0, QVRigidTransform(), nullptr);
        }
    }
    ObjectMgr mgr;
    std::vector<CQVObject*> objects;
};

Chain& ChainOf(std::int64_t links) {
    static std::map<std::int64_t, std::unique_ptr<Chain>> chains;
    std::unique_ptr<Chain>& chain = chains[links];
    if (!chain) chain = std::make_unique<Chain>(links);
    return *chain;
}

void BM_CycleCheck(benchmark::State& state) {
    Chain& chain = ChainOf(state.range(0));
    for (auto _ : state) {
        // Refused, so nothing changes between runs.
        const QVResult result = om_CreateAttachment(chain.mgr, chain.objects.back(), 1, 0, QVRigidTransform(), nullptr);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PointerWalk(benchmark::State& state) {
    Chain& chain = ChainOf(state.range(0));
    for (auto _ : state) {
        const CQVObject* reached = nullptr;
        for (std::size_t i = 1; i < chain.objects.size(); ++i) {
            for (const CAttachment* record = chain.objects[i - 1]->attachments; record; record = record->next) {
                if (record->childId == chain.objects[i]->objectId) reached = chain.objects[i];
            }
        }
        benchmark::DoNotOptimize(reached);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_CycleCheck)->Arg(kSizes[0])->Arg(kSizes[1])->UseRealTime();
BENCHMARK(BM_PointerWalk)->Arg(kSizes[0])->Arg(kSizes[1])->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TimeKeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const std::int64_t links : kSizes) {
        const std::string size = "/" + std::to_string(links) + "/real_time";
        const double check = reporter.times["BM_CycleCheck" + size];
        const double walk = reporter.times["BM_PointerWalk" + size];
        if (check > 0 && walk > 0) {
            std::printf("%lld links: cycle check %.0f ns, pointer walk %.0f ns: %.2f times the walk, %.1f ns a link\n",
                        static_cast<long long>(links), check, walk, check / walk, check / static_cast<double>(links));
        }
    }
    benchmark::Shutdown();
    return 0;
}

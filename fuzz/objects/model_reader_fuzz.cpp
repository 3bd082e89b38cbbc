// The model reader over arbitrary bytes. Every child model the input names
// is answered with the input itself, so self-naming children and cycles are
// exercised too; whatever loads is played on a tracker and posed, then
// freed again, and nothing may leak. Inputs of odd size come through a
// stream without a length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/core/timer_fuzz_streams.h"
#include "fuzz/support/lengthless_stream.h"
#include "objects/models/anim_tracker.h"
#include "objects/base/chunk_allocator.h"
#include "objects/models/model.h"
#include "objects/models/model_db.h"
#include "objects/models/node_evaluator.h"

namespace {

const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0;

IInStream* OpenInput(const char*) { return CreateMemInStream(g_data, static_cast<std::uint32_t>(g_size), false); }

// Every animation through a tracker step and a full evaluation.
void PlayEveryAnimation(const CModel& model, std::uint32_t step) {
    if (model.nodeCount == 0) return;
    std::vector<std::uint64_t> block(CNodeEvaluator::GetBlockSize(model) / sizeof(std::uint64_t) + 1);
    CChunkAllocator carver(block.data(), block.size() * sizeof(std::uint64_t));
    CNodeEvaluator evaluator;
    if (!evaluator.Bind(model, carver)) __builtin_trap();
    for (std::uint32_t a = 0; a < model.animList.Count(); ++a) {
        CAnimTracker tracker;
        tracker.Init(&model, a);
        tracker.RingInit();
        tracker.Advance(step, nullptr, nullptr, nullptr);
        for (std::uint32_t n = 0; n < model.nodeCount; ++n) evaluator.MarkNeeded(n);
        evaluator.DirtyAll();
        evaluator.Evaluate(nullptr, tracker);
        tracker.SetCurTime(step);
        evaluator.DirtyAll();
        evaluator.Evaluate(nullptr, tracker);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g_data = data;
    g_size = size;
    CModelDB::Instance().SetStreamOpener(&OpenInput);
    {
        BytesInStream stream(data, size);
        // Inputs of odd size are read as through a stream without a length.
        LengthlessInStream lengthless(*stream);
        IInStream& input = (size & 1) ? static_cast<IInStream&>(lengthless) : *stream;
        CModel model;
        const QVResult result = model.ReadModel00p(input, "fuzz.Model00p");
        if (result != QV_OK && (model.block || model.nodeCount || model.animList.Count())) __builtin_trap();
        for (std::uint32_t a = 0; result == QV_OK && a < model.animList.Count(); ++a) {
            const CModelAnim& anim = *model.animList[a].anim;
            for (std::uint32_t k = 0; k < anim.keyframeCount && k < 4; ++k) {
                for (std::uint32_t n = 0; n < model.nodeCount; ++n) anim.GetKeyTransform(k, n, *model.animList[a].child->model);
            }
        }
        if (result == QV_OK) PlayEveryAnimation(model, size > 8 ? data[size - 1] * 37u : 50u);
    }
    CModelDB::Instance().Shutdown();
    return 0;
}

// The model reader over arbitrary bytes. Every child model the input names
// is answered with the input itself, so self-naming children and cycles are
// exercised too; whatever loads is freed again, and nothing may leak.
#include <cstddef>
#include <cstdint>

#include "fuzz/core/timer_fuzz_streams.h"
#include "objects/model.h"
#include "objects/model_db.h"

namespace {

const std::uint8_t* g_data = nullptr;
std::size_t g_size = 0;

IInStream* OpenInput(const char*) { return CreateMemInStream(g_data, static_cast<std::uint32_t>(g_size), false); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g_data = data;
    g_size = size;
    CModelDB::Instance().SetStreamOpener(&OpenInput);
    {
        BytesInStream stream(data, size);
        CModel model;
        const QVResult result = model.ReadModel00p(*stream, "fuzz.Model00p");
        if (result != QV_OK && (model.block || model.nodeCount || model.animList.Count())) __builtin_trap();
        for (std::uint32_t a = 0; result == QV_OK && a < model.animList.Count(); ++a) {
            const CModelAnim& anim = *model.animList[a].anim;
            for (std::uint32_t k = 0; k < anim.keyframeCount && k < 4; ++k) {
                for (std::uint32_t n = 0; n < model.nodeCount; ++n) anim.GetKeyTransform(k, n, *model.animList[a].child->model);
            }
        }
    }
    CModelDB::Instance().Shutdown();
    return 0;
}

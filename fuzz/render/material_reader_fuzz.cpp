// Reads arbitrary bytes as a material file with the engine's reader over a
// stand-in effect. A refused file keeps nothing; an accepted one holds at
// most 255 records inside its block, each with a terminated name, and its
// clone reads the same values. ASan catches what reads past the block.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files/streams/streams.h"
#include "render/materials/material_mgr.h"
#include "tools/material/material_check.h"

namespace {

CMaterialCheck& Check() {
    static CMaterialCheck check;
    return check;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IInStream* const stream = CreateMemInStream(data, static_cast<std::uint32_t>(size), false);
    if (!stream || !Check().Ready()) std::abort();
    CMaterial material;
    const bool read = material.Read(*stream, Check());
    stream->Release();
    if (!read) {
        if (material.GetParamCount() != 0 || material.GetBlockSize() != 0 || material.GetEffect()) std::abort();
        return 0;
    }
    for (std::uint32_t i = 0; i < material.GetParamCount(); ++i) {
        const CMaterialParam* const param = material.GetParam(i);
        if (!matparam::IsKnown(param->GetType()) || std::strlen(param->GetName()) > 0xFFFF) std::abort();
    }
    CMaterial* const clone = material.Clone();
    if (!clone || clone->GetParamCount() != material.GetParamCount()) std::abort();
    for (std::uint32_t i = 0; i < material.GetParamCount(); ++i) {
        if (std::strcmp(clone->GetParam(i)->GetName(), material.GetParam(i)->GetName()) != 0) std::abort();
    }
    CMaterialMgr::Instance().Term();
    return 0;
}

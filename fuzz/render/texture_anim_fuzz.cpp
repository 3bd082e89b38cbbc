// Reads arbitrary bytes as a texture animation, from a stream with and
// without a length. A refusal leaves the animation and the resource table as
// they were; an accepted file has frames whose resources the animation alone
// holds, and clearing them empties the table again.
#include <cstdint>
#include <cstdlib>

#include "files/resources/resource_mgr.h"
#include "files/resources/resource_table.h"
#include "files/streams/streams.h"
#include "fuzz/support/lengthless_stream.h"
#include "render/textures/anim/texture_anim_mgr.h"

namespace {

void ReadOnce(IInStream& stream) {
    CTextureAnim animation;
    const char* why = nullptr;
    const bool read = CTextureAnimMgr::ReadFile(animation, stream, &why);
    if (!read) {
        if (!why || animation.GetFrameCount() != 0 || GetResourceMgr().GetResourceCount() != 0) std::abort();
        return;
    }
    if (animation.GetFrameCount() == 0 || animation.GetFrameRate() < 1) std::abort();
    for (std::uint32_t i = 0; i < animation.GetFrameCount(); ++i) {
        const CResource* const frame = animation.PeekFrame(i);
        if (frame && frame->GetRefCount() == 0) std::abort();
    }
    animation.ClearFrames();
    if (GetResourceMgr().GetResourceCount() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IInStream* const stream = CreateMemInStream(data, static_cast<std::uint32_t>(size), false);
    if (!stream) return 0;
    ReadOnce(*stream);
    stream->SeekTo(0);
    LengthlessInStream lengthless(*stream);
    ReadOnce(lengthless);
    stream->Release();
    return 0;
}

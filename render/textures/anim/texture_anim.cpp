/*
 * Builds counted frame arrays and picks the frame an animation shows at a given time. An array
 * from MakeFrames is filled by its maker and handed to SetFrames, which owns it until the next
 * SetFrames or ClearFrames. Each filled slot carries one resource reference, and FreeFrames gives
 * those back before the block itself.
 */
#include "render/textures/anim/texture_anim.h"

#include <cstring>

#include "core/memory/mem.h"
#include "files/resources/resource_table.h"

namespace {

// The count sits in the last word of a header that keeps the array aligned.
constexpr std::size_t kFramesHeader = 16;

std::uint32_t* CountWord(CResource* const* frames) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(const_cast<CResource**>(frames)) - 4);
}

}  // namespace

CResource** CTextureAnim::MakeFrames(std::uint32_t count) {
    if (count == 0) return nullptr;
    const std::size_t bytes = kFramesHeader + std::size_t{count} * sizeof(CResource*);
    auto* const block = static_cast<std::uint8_t*>(mem_Alloc(bytes));
    if (!block) return nullptr;
    // Zeroed slots count as empty frames, so FreeFrames can take an array that was only partly
    // filled.
    std::memset(block, 0, bytes);
    auto** const frames = reinterpret_cast<CResource**>(block + kFramesHeader);
    *CountWord(frames) = count;
    return frames;
}

std::uint32_t CTextureAnim::CountOf(CResource* const* frames) { return frames ? *CountWord(frames) : 0; }

void CTextureAnim::FreeFrames(CResource** frames) {
    if (!frames) return;
    const std::uint32_t count = CountOf(frames);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (frames[i]) frames[i]->Release();
    }
    // The allocation begins 16 bytes before the first frame, and that address must go back.
    mem_Free(reinterpret_cast<std::uint8_t*>(frames) - kFramesHeader);
}

void CTextureAnim::SetFrames(std::int32_t frameRate, CResource** frames) {
    // This frees the held array, so the one passed in must be a different one.
    ClearFrames();
    frameRate_ = frameRate < 1 ? 1u : static_cast<std::uint32_t>(frameRate);
    frames_ = frames;
    frameCount_ = CountOf(frames);
}

void CTextureAnim::ClearFrames() {
    FreeFrames(frames_);
    frames_ = nullptr;
    frameCount_ = 0;
}

CResource* CTextureAnim::PeekFrame(std::uint32_t index) const { return index < frameCount_ ? frames_[index] : nullptr; }

CResource* CTextureAnim::GetFrame(std::uint32_t milliseconds) const {
    if (frameCount_ == 0) return nullptr;
    // The product wraps in 32 bits, as stored files and games expect.
    const std::uint32_t ticks = frameRate_ * milliseconds;
    // At rate 10 and 1250 ms, ticks is 12500, giving step 12; with 5 frames, frame 2 shows.
    CResource* const frame = frames_[(ticks / 1000u) % frameCount_];
    if (frame) frame->AddRef();
    return frame;
}

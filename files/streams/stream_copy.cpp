/*
 * Moves or drops stream bytes through one bounded block, so memory use does not grow with the
 * amount.
 */
#include "files/streams/stream_copy.h"

#include "core/memory/mem.h"

bool CopyStream(IInStream* in, IOutStream* out) {
    if (!in || !out) return false;
    void* block = mem_Alloc(kCopyStreamBlockSize);
    if (!block) return false;
    std::uint64_t left = in->GetLen();
    bool ok = true;
    while (ok && left > 0) {
        // A length of 40,000 goes as 16,384, 16,384 and 7,232 bytes.
        const std::uint32_t step = left < kCopyStreamBlockSize ? static_cast<std::uint32_t>(left) : kCopyStreamBlockSize;
        // A failed read skips the write; blocks written earlier stay in the output.
        ok = in->Read(block, step) == QV_OK && out->Write(block, step) == QV_OK;
        left -= step;
    }
    mem_Free(block);
    return ok;
}

bool SkipStreamBytes(IInStream* stream, std::uint64_t n) {
    if (!stream) return false;
    unsigned char block[kSkipStreamBlockSize];
    while (n > 0) {
        const std::uint32_t step = n < kSkipStreamBlockSize ? static_cast<std::uint32_t>(n) : kSkipStreamBlockSize;
        if (stream->Read(block, step) != QV_OK) return false;
        n -= step;
    }
    return true;
}

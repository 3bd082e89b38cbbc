/*
 * Reads whole effect files into memory and serves them as includes. CEffectInclude::Open reads
 * through r_ReadEffectFile and keeps the bytes in open_ until Close gets the same address back, so
 * the pointer handed out stays good in between.
 */
#include "render/effects/effect_include.h"

#include <algorithm>

#include "files/manager/file_mgr.h"

namespace {

// Effect files are text of a few kilobytes; anything this large is not one.
constexpr std::uint64_t kMaxEffectFileBytes = 64u << 20;

}  // namespace

bool r_ReadEffectFile(const char* fileName, std::vector<std::uint8_t>& bytes) {
    if (!fileName || !*fileName) return false;
    IInStream* const stream = GetFileMgr().OpenFile(fileName);
    if (!stream) return false;
    const std::uint64_t length = stream->GetLen();
    // The cap, 64 << 20 or 67108864 bytes, also keeps the length within the 32-bit count passed to
    // Read.
    bool read = length > 0 && length <= kMaxEffectFileBytes;
    if (read) {
        bytes.resize(static_cast<std::size_t>(length));
        read = stream->Read(bytes.data(), static_cast<std::uint32_t>(length)) == QV_OK;
    }
    stream->Release();
    if (!read) bytes.clear();
    return read;
}

gfx::Result CEffectInclude::Open(gfx::IncludeType, const char* name, const void*, const void** data,
                                 std::uint32_t* bytes) {
    if (!data || !bytes) return gfx::ERR_INVALIDCALL;
    std::vector<std::uint8_t> file;
    if (!r_ReadEffectFile(name, file)) return gfx::ERR_FAIL;
    open_.push_back(std::move(file));
    *data = open_.back().data();
    *bytes = static_cast<std::uint32_t>(open_.back().size());
    return gfx::OK;
}

gfx::Result CEffectInclude::Close(const void* data) {
    // Files are matched by address, which is distinct because r_ReadEffectFile never succeeds with
    // empty bytes; includes may close in any order.
    const auto found = std::find_if(open_.begin(), open_.end(),
                                    [data](const std::vector<std::uint8_t>& file) { return file.data() == data; });
    if (found == open_.end()) return gfx::ERR_INVALIDCALL;
    open_.erase(found);
    return gfx::OK;
}

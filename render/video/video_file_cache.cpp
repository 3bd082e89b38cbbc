/*
 * Reads a video file whole into a block of the engine heap and shares it between users by name.
 * Open either adds a reference to a cached entry or builds a new one from a file stream. Each
 * successful Open is matched by one Release, and the entry's bytes stay in place until the last of
 * them.
 */
#include "render/video/video_file_cache.h"

#include <algorithm>

#include "core/base/strings.h"
#include "core/errors/error_report.h"
#include "core/memory/mem.h"
#include "files/manager/file_mgr.h"
#include "render/video/video_lod_name.h"

namespace {

// The cache entry keeps the size in 32 bits.
constexpr std::uint64_t kMaxVideoFileBytes = 0xFFFFFFFFu;

void FreeEntry(VideoFileEntry* entry) {
    mem_Free(entry->bytes);
    mem_Free(entry->name);
    mem_Free(entry);
}

// The detail level is chosen only here, while the entry is kept under the plain name. A changed
// level therefore takes effect once the old entry has been freed and the file is read again.
IInStream* OpenVideoStream(const char* name) {
    char lodName[260];
    MakeVideoLODName(name, lodName, sizeof lodName);
    if (IInStream* const stream = GetFileMgr().OpenFile(lodName)) return stream;
    return GetFileMgr().OpenFile(name);
}

// The stream's bytes in one new block; null when they cannot all be had.
std::uint8_t* ReadWhole(IInStream* stream, const char* name, std::uint32_t* size) {
    const std::uint64_t length = stream->GetLen();
    if (length > kMaxVideoFileBytes) {
        sys_DebugPrint("Error: video file '%s' is 4 GiB or larger\n", name);
        return nullptr;
    }
    // An empty file still asks for one byte, so that null can only mean a failed allocation.
    auto* const bytes = static_cast<std::uint8_t*>(mem_Alloc(length ? length : 1));
    if (!bytes) {
        sys_DebugPrint("Error: no memory for video file '%s'\n", name);
        return nullptr;
    }
    if (length && (stream->Read(bytes, static_cast<std::uint32_t>(length)) != 0 || stream->ErrorStatus())) {
        sys_DebugPrint("Error: unable to read video file '%s'\n", name);
        mem_Free(bytes);
        return nullptr;
    }
    *size = static_cast<std::uint32_t>(length);
    return bytes;
}

}  // namespace

VideoFileCache& VideoFileCache::Instance() {
    static VideoFileCache cache;
    return cache;
}

VideoFileEntry* VideoFileCache::Find(const char* name) const {
    if (!name) return nullptr;
    for (VideoFileEntry* const entry : entries_) {
        if (SafeStrEqualNoCase(entry->name, name)) return entry;
    }
    return nullptr;
}

bool VideoFileCache::Open(const char* name, VideoFileEntry** out) {
    if (out) *out = nullptr;
    if (!name || !out) return false;
    if (VideoFileEntry* const cached = Find(name)) {
        ++cached->references;
        *out = cached;
        return true;
    }
    IInStream* const stream = OpenVideoStream(name);
    if (!stream) {
        sys_DebugPrint("Error: Unable to open up video file '%s'\n", name);
        return false;
    }
    std::uint32_t size = 0;
    std::uint8_t* const bytes = ReadWhole(stream, name, &size);
    // The stream is given back before the result is looked at, so both outcomes release it.
    stream->Release();
    if (!bytes) return false;
    auto* const entry = static_cast<VideoFileEntry*>(mem_Alloc(sizeof(VideoFileEntry)));
    char* const copy = DuplicateString(name);
    // Either allocation can fail on its own; what was obtained goes back and the list stays
    // untouched.
    if (!entry || !copy) {
        mem_Free(entry);
        mem_Free(copy);
        mem_Free(bytes);
        return false;
    }
    *entry = {copy, 1, bytes, size};
    entries_.push_back(entry);
    *out = entry;
    return true;
}

void VideoFileCache::Release(VideoFileEntry* entry) {
    // The search compares addresses only, so null or a pointer that is not in the list is ignored
    // without being read.
    const auto found = std::find(entries_.begin(), entries_.end(), entry);
    if (found == entries_.end()) return;
    if (entry->references > 1) {
        --entry->references;
        return;
    }
    entries_.erase(found);
    FreeEntry(entry);
}

// The reference counts are not looked at: pointers still held from Open dangle afterwards.
void VideoFileCache::Clear() {
    for (VideoFileEntry* const entry : entries_) FreeEntry(entry);
    entries_.clear();
}

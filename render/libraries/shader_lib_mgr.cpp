/*
 * Reads compiled effects out of library files and hands them one by one to a sink, which is the
 * shader manager by default. LoadAll walks the folder, the overload taking a file name opens and
 * releases the stream, and the overload taking a stream does the parsing. All entries of a library
 * share one buffer, so the name and data given to a sink hold only until it returns.
 */
#include "render/libraries/shader_lib_mgr.h"

#include <cstring>

#include "core/errors/error_report.h"
#include "core/memory/mem.h"
#include "files/manager/file_mgr.h"
#include "render/effects/shader_mgr.h"
#include "render/libraries/library_folder.h"

namespace {

// What an entry may claim when the stream cannot tell its length.
constexpr std::uint64_t kUnknownLengthLimit = 64u << 20;

bool LoadIntoShaderMgr(const char* name, const void* data, std::uint32_t size) {
    return CShaderMgr::Instance().LoadLibraryEffect(name, data, size);
}

// A length of 0 is taken as unknown, and a position at or past the end gives 0 where a plain
// subtraction would wrap.
std::uint64_t BytesLeft(IInStream& stream) {
    const std::uint64_t length = stream.GetLen();
    if (length == 0) return kUnknownLengthLimit;
    const std::uint64_t at = stream.GetPos();
    return length > at ? length - at : 0;
}

// The one buffer every entry is read into, grown as needed.
class EntryBuffer {
public:
    EntryBuffer() = default;
    ~EntryBuffer() { mem_Free(bytes_); }
    EntryBuffer(const EntryBuffer&) = delete;
    EntryBuffer& operator=(const EntryBuffer&) = delete;

    // Growing throws the old contents away. After 100 bytes, a request for 60 reuses the block and
    // one for 200 replaces it. The size is zeroed before allocating, so a failure leaves an empty
    // buffer that can be tried again.
    std::uint8_t* Reserve(std::uint64_t size) {
        if (size <= size_ && bytes_) return bytes_;
        mem_Free(bytes_);
        size_ = 0;
        bytes_ = static_cast<std::uint8_t*>(mem_Alloc(static_cast<std::size_t>(size ? size : 1)));
        if (bytes_) size_ = size;
        return bytes_;
    }

private:
    std::uint8_t* bytes_ = nullptr;
    std::uint64_t size_ = 0;
};

void WarnDamaged(const char* fileName, const char* why) {
    sys_DebugPrint("Warning: Damaged shader library %s: %s\n", fileName, why);
}

}  // namespace

CShaderLibMgr& CShaderLibMgr::Instance() {
    static CShaderLibMgr manager;
    return manager;
}

bool CShaderLibMgr::LoadAll() {
    const char* const folder = lib_FolderOf(kShaderLibFolderVar, kShaderLibDefaultFolder);
    lib_ForEachLibrary(folder, kShaderLibExtension, [this](const char* path) { ReadLibrary(path); });
    return true;
}

void CShaderLibMgr::ReadLibrary(const char* fileName) {
    IInStream* const stream = fileName ? GetFileMgr().OpenFile(fileName) : nullptr;
    if (!stream) {
        sys_DebugPrint("Warning: Unable to open shader library: %s\n", fileName ? fileName : "");
        return;
    }
    ReadLibrary(*stream, fileName);
    stream->Release();
}

std::uint32_t CShaderLibMgr::ReadLibrary(IInStream& stream, const char* fileName, ShaderLibEntrySink sink) {
    const char* const name = fileName ? fileName : "";
    if (!sink) sink = LoadIntoShaderMgr;
    std::uint32_t header[3];
    if (stream.Read(header, sizeof(header)) != QV_OK || header[0] != kShaderLibMagic ||
        header[1] != kShaderLibVersion) {
        sys_DebugPrint("Warning: Invalid version for shader library: %s\n", name);
        return 0;
    }
    EntryBuffer buffer;
    std::uint32_t handed = 0;
    // The entry count is not checked up front; one that is too high ends at the first entry that
    // cannot be read.
    for (std::uint32_t i = 0; i < header[2]; ++i) {
        std::uint32_t sizes[2];
        if (stream.Read(sizes, sizeof(sizes)) != QV_OK) {
            WarnDamaged(name, "an entry is cut short");
            break;
        }
        // Added in 64 bits, since sizes 0xFFFFFFFF and 2 would wrap to 1 in 32. The name needs at
        // least its terminator, so a name size of 0 is refused.
        const std::uint64_t total = std::uint64_t{sizes[0]} + sizes[1];
        if (sizes[0] == 0 || total > UINT32_MAX || total > BytesLeft(stream)) {
            WarnDamaged(name, "an entry's sizes run past the end of the file");
            break;
        }
        std::uint8_t* const bytes = buffer.Reserve(total);
        if (!bytes) break;
        if (stream.Read(bytes, static_cast<std::uint32_t>(total)) != QV_OK) {
            WarnDamaged(name, "an entry is cut short");
            break;
        }
        // Only the name's own bytes are searched, so a zero in the effect data cannot pass for the
        // terminator.
        if (!std::memchr(bytes, 0, sizes[0])) {
            WarnDamaged(name, "an entry's name is not terminated");
            break;
        }
        // The data starts after the full name size, not after the terminator: sizes 8 and 100 put
        // it at byte 8 even for a three-letter name. The sink's result is ignored, so the count
        // tells entries handed over, not entries accepted.
        sink(reinterpret_cast<const char*>(bytes), bytes + sizes[0], sizes[1]);
        ++handed;
    }
    return handed;
}

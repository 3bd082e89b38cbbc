// The texture animations, found by name in the client file table, the
// material libraries and the files, and kept until they are unused when
// unused render resources are freed, or until the renderer shuts down.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory/object_pool.h"
#include "render/textures/anim/texture_anim.h"

class IInStream;
struct TextureAnimLibRecord;

inline constexpr std::uint32_t kTextureAnimsPerBlock = 64;
inline constexpr std::size_t kTextureAnimListRoom = 64;
// Far beyond any real animation's names and offsets; for streams that
// cannot tell their length only.
inline constexpr std::uint64_t kMaxTextureAnimBodyBytes = 16u << 20;

class CTextureAnimMgr {
public:
    static CTextureAnimMgr& Instance();

    // Releases what *holder held, then points it at the named animation with
    // one use of its own. False (and *holder null) when none could be had.
    bool Open(const char* name, CTextureAnim** holder);

    // Fills the animation from a "TxAnm00" stream; every size, count and
    // offset is checked before anything is made, so a refused file leaves
    // the animation as it was. On refusal *why says which check failed.
    static bool ReadFile(CTextureAnim& animation, IInStream& stream, const char** why = nullptr);
    static bool ReadLibraryRecord(CTextureAnim& animation, const TextureAnimLibRecord& record);

    // The animation the name's file record carries, or null.
    CTextureAnim* FindLoaded(const char* name) const;
    void FreeUnused();
    void Term();

    std::size_t Count() const { return anims_.size(); }
    std::uint32_t RecordsInUse() const { return pool_.InUse(); }

private:
    CTextureAnimMgr() { anims_.reserve(kTextureAnimListRoom); }
    // At exit the resources and the file table may be gone: nothing is told.
    ~CTextureAnimMgr() = default;

    CTextureAnim* Adopt(CTextureAnim* animation, struct ClientFileRecord* record, CTextureAnim** holder);
    void Delete(CTextureAnim* animation);

    std::vector<CTextureAnim*> anims_;
    CObjectPool<CTextureAnim> pool_{kTextureAnimsPerBlock};
};

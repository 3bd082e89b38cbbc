/*
 * Opens texture animations by name and owns their records. Open first looks at the name's client
 * file record and shares the animation found there; otherwise it reads a file, or failing that a
 * material library record, into a pooled animation that Adopt lists and ties to the file record.
 * Dropping the last use frees nothing: the animation stays findable until FreeUnused or Term
 * passes it to Delete. The file record and the animation point at each other, so whichever goes
 * first must clear the other's pointer.
 */
#include "render/textures/anim/texture_anim_mgr.h"

#include <algorithm>
#include <cstring>

#include "core/base/le_fields.h"
#include "core/errors/error_report.h"
#include "files/file_tables/client_file_mgr.h"
#include "files/manager/file_mgr.h"
#include "files/resources/resource_mgr.h"
#include "render/console/render_console_vars.h"
#include "render/libraries/material_lib.h"
#include "render/libraries/material_lib_mgr.h"
#include "render/textures/texture_sources.h"

QV_HOLDER(IClientFileMgr, g_pClientFiles, kClientFileMgrName, kClientFileMgrVersion);

namespace {

// The table lets go of the name: the animation stays with the manager until
// it is unused, and a later open of the name reads it again.
void ForgetAnimRecord(ClientFileRecord* record) {
    // Without this, Delete would later write through a pointer to a record the table has let go
    // of.
    if (record->object) static_cast<CTextureAnim*>(record->object)->SetFileRecord(nullptr);
    record->object = nullptr;
    record->release = nullptr;
}

bool Refuse(const char** why, const char* check) {
    if (why) *why = check;
    return false;
}

// Each frame's resource with one reference; a name no resource can be made
// for stays an empty frame.
CResource** TouchFrames(const char* const* names, std::uint32_t count) {
    CResource** const frames = CTextureAnim::MakeFrames(count);
    if (!frames) return nullptr;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (names[i] && *names[i]) frames[i] = GetResourceMgr().TouchResource(names[i]);
    }
    return frames;
}

}  // namespace

CTextureAnimMgr& CTextureAnimMgr::Instance() {
    static CTextureAnimMgr manager;
    return manager;
}

// The layout is five 32-bit header fields, the name block, then one 32-bit offset into that block
// per frame. SetFrames comes last, after the final check, so a refusal leaves no frames to undo.
bool CTextureAnimMgr::ReadFile(CTextureAnim& animation, IInStream& stream, const char** why) {
    CLEFieldReader in(stream);
    const std::uint32_t magic = in.U32();
    const std::uint32_t version = in.U32();
    const std::int32_t frameRate = in.I32();
    const std::uint32_t nameBytes = in.U32();
    const std::uint32_t frameCount = in.U32();
    if (in.Failed()) return Refuse(why, "the header is cut short");
    if (magic != kTextureAnimMagic) return Refuse(why, "not a texture animation");
    if (version != kTextureAnimVersion) return Refuse(why, "unknown version");
    if (frameCount == 0) return Refuse(why, "no frames");
    // Summed in 64 bits so that large fields cannot wrap: 0xFFFFFFF0 name bytes and 8 frames would
    // come to just 16 in 32 bits and pass both limits below. The limits also come before the
    // vectors are sized from these counts.
    const std::uint64_t body = std::uint64_t{nameBytes} + 4u * std::uint64_t{frameCount};
    if (body > in.Remaining()) return Refuse(why, "the names and offsets run past the end of the file");
    if (body > kMaxTextureAnimBodyBytes) return Refuse(why, "the names and offsets are too large");

    std::vector<char> names(nameBytes);
    if (nameBytes != 0 && stream.Read(names.data(), nameBytes) != QV_OK) return Refuse(why, "the names are cut short");
    // These pointers reach into names, so that buffer must stay alive and unresized until
    // TouchFrames is done.
    std::vector<const char*> frameNames(frameCount);
    for (std::uint32_t i = 0; i < frameCount; ++i) {
        const std::uint32_t offset = in.U32();
        if (in.Failed()) return Refuse(why, "the offsets are cut short");
        // The name must end inside the block.
        if (offset >= nameBytes || !std::memchr(names.data() + offset, 0, nameBytes - offset)) {
            return Refuse(why, "a frame's name lies outside the name block");
        }
        frameNames[i] = names.data() + offset;
    }
    CResource** const frames = TouchFrames(frameNames.data(), frameCount);
    if (!frames) return Refuse(why, "out of memory");
    animation.SetFrames(frameRate, frames);
    return true;
}

// A library record without frames makes an animation that shows nothing.
bool CTextureAnimMgr::ReadLibraryRecord(CTextureAnim& animation, const TextureAnimLibRecord& record) {
    // No array is normal for a record of 0 frames; with frames expected it means the allocation
    // failed, which the next line tells apart.
    CResource** const frames = record.frameCount != 0 ? TouchFrames(record.frames, record.frameCount) : nullptr;
    if (!frames && record.frameCount != 0) return false;
    // SetFrames takes a signed rate and turns anything below 1 into 1, so an unclamped 3000000000
    // would become negative and play at rate 1.
    const std::uint32_t rate = std::min<std::uint32_t>(record.frameRate, INT32_MAX);
    animation.SetFrames(static_cast<std::int32_t>(rate), frames);
    return true;
}

// Makes a filled animation known: the list lets FreeUnused and Term reach it, the record lets
// later opens share it, and the added use belongs to the holder.
CTextureAnim* CTextureAnimMgr::Adopt(CTextureAnim* animation, ClientFileRecord* record, CTextureAnim** holder) {
    anims_.push_back(animation);
    animation->SetFileRecord(record);
    record->object = animation;
    record->release = ForgetAnimRecord;
    animation->AddRef();
    *holder = animation;
    return animation;
}

bool CTextureAnimMgr::Open(const char* name, CTextureAnim** holder) {
    if (!holder) return false;
    // Reopening the same name through its own holder works even when this drops the last use,
    // because the record stays in the pool and the lookup below takes a new use.
    if (*holder) (*holder)->Release();
    *holder = nullptr;
    if (!name || !*name || !g_pClientFiles) return false;
    ClientFileRecord* const record = g_pClientFiles->FindOrAdd(name, kClientFileTextureAnim);
    if (!record) return false;
    if (record->object) {
        *holder = static_cast<CTextureAnim*>(record->object);
        (*holder)->AddRef();
        return true;
    }
    const TextureAnimLibRecord* library = nullptr;
    CFileTree* tree = nullptr;
    // The library is searched first only to learn which tree to open the file from; a file that
    // opens still wins over the library record.
    if (!g_CV_DisableMaterialsFromLibrary.value) CMaterialLibMgr::Instance().FindTextureAnim(name, &library, &tree);
    if (!g_CV_DisableMaterialsFromFile.value) {
        if (IInStream* const stream = GetFileMgr().OpenFile(name, library ? tree : nullptr)) {
            CTextureAnim* const animation = pool_.Make();
            // Stands as the reason when the pool gives no record, since ReadFile then never runs
            // to set one.
            const char* why = "out of memory";
            const bool read = animation && ReadFile(*animation, *stream, &why);
            stream->Release();
            // A refused file ends the open here, even if the library has a record of that name.
            // The animation has no frames yet, so it can go straight back to the pool.
            if (!read) {
                sys_DebugPrint("Error: Texture animation file '%s' refused: %s\n", name, why);
                pool_.Destroy(animation);
                return false;
            }
            Adopt(animation, record, holder);
            return true;
        }
    }
    if (!library) {
        sys_DebugPrint("Error: Unable to open up texture animation file '%s'\n", name);
        return false;
    }
    CTextureAnim* const animation = pool_.Make();
    if (!animation || !ReadLibraryRecord(*animation, *library)) {
        pool_.Destroy(animation);
        return false;
    }
    Adopt(animation, record, holder);
    return true;
}

// Adds no use, so the result holds only until the next FreeUnused or Term unless the caller takes
// one. It may also be an animation that nobody uses at the moment.
CTextureAnim* CTextureAnimMgr::FindLoaded(const char* name) const {
    if (!name || !*name || !g_pClientFiles) return nullptr;
    ClientFileRecord* const record = g_pClientFiles->FindOrAdd(name, kClientFileTextureAnim);
    return record ? static_cast<CTextureAnim*>(record->object) : nullptr;
}

// Leaves anims_ alone, so the caller must drop the entry. Frames are cleared before the pool takes
// the record back, because the destructor releases nothing.
void CTextureAnimMgr::Delete(CTextureAnim* animation) {
    if (ClientFileRecord* const record = animation->GetFileRecord()) {
        record->object = nullptr;
        record->release = nullptr;
    }
    animation->ClearFrames();
    pool_.Destroy(animation);
}

void CTextureAnimMgr::FreeUnused() {
    // Partitioned rather than filtered with remove_if, which would leave the tail unspecified
    // while Delete still needs those pointers. Animations A, B, C with uses 1, 0, 2 become A, C,
    // then B, and B is deleted.
    const auto unused = std::stable_partition(anims_.begin(), anims_.end(),
                                              [](const CTextureAnim* animation) { return animation->GetUseCount() != 0; });
    std::for_each(unused, anims_.end(), [this](CTextureAnim* animation) { Delete(animation); });
    anims_.erase(unused, anims_.end());
}

void CTextureAnimMgr::Term() {
    // Use counts are ignored here, so holders must be finished with their animations before
    // shutdown.
    for (CTextureAnim* const animation : anims_) Delete(animation);
    anims_.clear();
    anims_.shrink_to_fit();
    anims_.reserve(kTextureAnimListRoom);
}

CTextureAnim* r_OpenTextureAnim(const char* name) {
    // Must start null, because Open releases whatever the holder points at. The use gained is
    // given back through r_ReleaseTextureAnim.
    CTextureAnim* animation = nullptr;
    CTextureAnimMgr::Instance().Open(name, &animation);
    return animation;
}

void r_ReleaseTextureAnim(CTextureAnim* animation) {
    if (animation) animation->Release();
}

CResource* r_GetTextureAnimFrame(CTextureAnim* animation, std::uint32_t milliseconds) {
    return animation ? animation->GetFrame(milliseconds) : nullptr;
}

const char* r_GetTextureAnimName(const CTextureAnim* animation) {
    // The name lives in the file record, so an animation the table has let go of has none.
    const ClientFileRecord* const record = animation ? animation->GetFileRecord() : nullptr;
    return record ? record->name : nullptr;
}

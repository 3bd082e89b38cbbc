/*
 * Loads materials by file name, shares them through the client file table and owns them until they
 * are freed. A load asks the table first, then tries the file, then the library; the new material
 * and its table record are linked to each other and the material joins the list. Dropping the last
 * use deletes nothing: the material stays findable, and a later load can take it up again, until
 * FreeUnused or Term removes it. Whoever breaks the link must clear both ends.
 */
#include "render/materials/material_mgr.h"

#include <algorithm>
#include <vector>

#include "core/errors/error_report.h"
#include "files/file_tables/client_file_mgr.h"
#include "files/manager/file_mgr.h"
#include "files/streams/streams.h"
#include "render/console/render_console_vars.h"
#include "render/effects/shader_mgr.h"
#include "render/libraries/material_lib_mgr.h"
#include "render/startup/render_steps.h"

QV_HOLDER(IClientFileMgr, g_pClientFiles, kClientFileMgrName, kClientFileMgrVersion);

namespace {

// The table lets go of the name: the material stays with the manager until
// it is unused, and a later load of the name reads the file again.
void ForgetMaterialRecord(ClientFileRecord* record) {
    // The material must lose its link as well. Otherwise Delete would later clear this record,
    // even if a newer material had been loaded under the name by then.
    if (record->object) static_cast<CMaterial*>(record->object)->SetFileRecord(nullptr);
    record->object = nullptr;
    record->release = nullptr;
}

// Far beyond what a material's block can hold; only a damaged file is larger.
constexpr std::uint64_t kMaxMaterialFileBytes = 16u << 20;

// Reading a material takes two passes, and a compressed archive member
// cannot seek back: such a file is read into memory first.
bool ReadFrom(CMaterial& material, IInStream& stream) {
    if (stream.CanSeek()) return material.Read(stream, CShaderMgr::Instance());
    const std::uint64_t length = stream.GetLen();
    // Checked before allocating. The limit of 16777216 bytes also keeps the casts to 32 bits below
    // lossless.
    if (length > kMaxMaterialFileBytes) {
        sys_DebugPrint("Error: A material file of %llu bytes is larger than the %llu allowed.\n",
                       static_cast<unsigned long long>(length), static_cast<unsigned long long>(kMaxMaterialFileBytes));
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    if (length != 0 && stream.Read(bytes.data(), static_cast<std::uint32_t>(length)) != QV_OK) return false;
    IInStream* const memory = CreateMemInStream(bytes.data(), static_cast<std::uint32_t>(length), false);
    if (!memory) return false;
    const bool read = material.Read(*memory, CShaderMgr::Instance());
    memory->Release();
    return read;
}

// Makes a material from its file, or from the library entry when no file opens. On failure *failed
// is set and the result is empty.
QVOwned<CMaterial> ReadMaterial(const char* fileName, const MaterialLibRecord* library, CFileTree* tree, bool* failed) {
    *failed = false;
    QVOwned<CMaterial> material;
    if (!g_CV_DisableMaterialsFromFile.value) {
        if (IInStream* const stream = GetFileMgr().OpenFile(fileName, library ? tree : nullptr)) {
            material = qv_MakeOwned<CMaterial>();
            const bool read = material && ReadFrom(*material, *stream);
            stream->Release();
            // A file that opens but cannot be read fails the load; the library entry is not tried
            // in its place.
            if (!read) {
                *failed = true;
                return {};
            }
            return material;
        }
    }
    // Reached when no file opened or when the console variable turns files off, so a library entry
    // is the only source left.
    if (!library) {
        sys_DebugPrint("Error: Unable to open up material file '%s'\n", fileName);
        *failed = true;
        return {};
    }
    material = qv_MakeOwned<CMaterial>();
    if (!material || !material->ReadFromLibrary(*library, CShaderMgr::Instance())) {
        *failed = true;
        return {};
    }
    return material;
}

}  // namespace

CMaterialMgr& CMaterialMgr::Instance() {
    static CMaterialMgr manager;
    return manager;
}

bool CMaterialMgr::LoadMaterial(const char* fileName, CMaterial** material) {
    if (!material) return false;
    // The caller must pass null or a material it holds a use of. If that is the very material
    // asked for, its count may touch zero here, which does no harm because Release never deletes
    // and the use is added again below.
    if (*material) (*material)->Release();
    *material = nullptr;
    if (!fileName || !*fileName || !g_pClientFiles) return false;
    ClientFileRecord* const record = g_pClientFiles->FindOrAdd(fileName, kClientFileMaterial);
    if (!record) return false;
    // Already loaded, possibly with a use count of zero; the new use then keeps it from the next
    // FreeUnused.
    if (record->object) {
        *material = static_cast<CMaterial*>(record->object);
        (*material)->AddRef();
        return true;
    }
    const MaterialLibRecord* library = nullptr;
    CFileTree* tree = nullptr;
    if (!g_CV_DisableMaterialsFromLibrary.value) CMaterialLibMgr::Instance().FindMaterial(fileName, &library, &tree);
    bool failed = false;
    QVOwned<CMaterial> made = ReadMaterial(fileName, library, tree, &failed);
    // Nothing has been linked yet, so the record still has no object and the next load of the name
    // tries again.
    if (failed || !made) return false;
    made->SetFileRecord(record);
    record->object = made.get();
    record->release = ForgetMaterialRecord;
    // Ownership passes to the list, but the raw pointer in the record stays valid: the list holds
    // pointers, so its growth does not move the material itself.
    CMaterial* const loaded = Adopt(std::move(made));
    loaded->AddRef();
    if (overrideEffect_) loaded->BindEffect(overrideEffect_);
    loaded->Release();  // the creation's use: the caller's is the only one
    *material = loaded;
    return true;
}

// Leaves the use count alone. A new material starts with one use, which for a clone belongs to
// whoever asked for it.
CMaterial* CMaterialMgr::Adopt(QVOwned<CMaterial> material) {
    if (!material) return nullptr;
    materials_.push_back(std::move(material));
    return materials_.back().get();
}

void CMaterialMgr::SetOverrideEffect(CEffect* effect) {
    // Kept for materials loaded later, which LoadMaterial binds to it. Null reaches BindEffect as
    // a request for each material's own effect.
    overrideEffect_ = effect;
    for (const QVOwned<CMaterial>& material : materials_) material->BindEffect(effect);
}

// Unlinks the record so that the table cannot hand out a dead pointer, then leaves a null entry in
// the list for the caller to remove.
void CMaterialMgr::Delete(QVOwned<CMaterial>& material) {
    if (ClientFileRecord* const record = material->GetFileRecord()) {
        record->object = nullptr;
        record->release = nullptr;
    }
    material->Clear();
    material.reset();
}

void CMaterialMgr::FreeUnused() {
    for (QVOwned<CMaterial>& material : materials_) {
        if (material->GetUseCount() == 0) Delete(material);
    }
    // The loop above only empties entries, so the list does not shift while it is walked. With use
    // counts 1, 0, 2 the list becomes A, null, C and is packed here to A, C.
    materials_.erase(std::remove(materials_.begin(), materials_.end(), nullptr), materials_.end());
}

// Values set by name at run time are lost here, in clones as well.
void CMaterialMgr::ResolveAllParams() {
    for (const QVOwned<CMaterial>& material : materials_) material->ResolveParams();
}

// Pointers still held elsewhere are invalid after this. The manager's destructor calls it again,
// and an already emptied list makes that call do nothing.
void CMaterialMgr::Term() {
    for (QVOwned<CMaterial>& material : materials_) Delete(material);
    materials_.clear();
    overrideEffect_ = nullptr;
}

// Adds no use, so the pointer holds only until the material is freed. A record without an object
// means that nothing is loaded under the name.
CMaterial* r_FindLoadedMaterial(const char* fileName) {
    if (!fileName || !*fileName || !g_pClientFiles) return nullptr;
    ClientFileRecord* const record = g_pClientFiles->FindOrAdd(fileName, kClientFileMaterial);
    return record ? static_cast<CMaterial*>(record->object) : nullptr;
}

void r_TermMaterials() { CMaterialMgr::Instance().Term(); }
void r_FreeUnusedMaterials() { CMaterialMgr::Instance().FreeUnused(); }
// If LoadEffect returns null, the override is removed and the materials go back to their own
// effects.
void r_ApplyOverrideEffect(const char* effectFile) {
    CMaterialMgr::Instance().SetOverrideEffect(CShaderMgr::Instance().LoadEffect(effectFile));
}

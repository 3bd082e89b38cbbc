/*
 * Turns effect file names into shared CEffect objects. LoadEffect looks up the file table's
 * records for the name and for its compiled name, returns the object either one holds, else
 * relinks an effect that lost its record, and only then builds a new one for Keep to store.
 * effects_ owns the objects, while a record holds a plain pointer; effect and record point at each
 * other, so both sides must be cleared when the link ends. The device calls walk the same list:
 * OnLostDevice before a device reset, OnResetDevice after it.
 */
#include "render/effects/shader_mgr.h"

#include <cctype>
#include <cstring>

#include "core/base/strings.h"
#include "core/errors/error_report.h"
#include "core/os/os_path.h"
#include "files/file_tables/client_file_mgr.h"
#include "render/device/d3d_device.h"
#include "render/startup/render_steps.h"

QV_HOLDER(IClientFileMgr, g_pClientFiles, kClientFileMgrName, kClientFileMgrVersion);

namespace {

ConsoleProgramRegistrar g_registrar = nullptr;
bool g_registered = false;

// The table lets go of the name: the effect stays with the manager, and the
// next load of the name links it again.
void ForgetEffectRecord(ClientFileRecord* record) {
    // The back pointer has to go too: Relink takes only effects without a record, so a stale one
    // would hide this effect from it.
    if (record->object) static_cast<CEffect*>(record->object)->SetFileRecord(nullptr);
    record->object = nullptr;
    record->release = nullptr;
}

// The name with its extension replaced by "fxo", or ".fxo" appended.
std::string CompiledName(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    const std::size_t separator = name.find_last_of("\\/");
    // A dot before the last separator belongs to a directory: "fx.d/water" becomes
    // "fx.d/water.fxo", while "fx/water.fx" becomes "fx/water.fxo".
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return name + ".fxo";
    return name.substr(0, dot + 1) + "fxo";
}

// One spelling per file: separators as '\', "." and ".." folded, no leading
// separator, lower case.
std::string LoadingKey(const std::string& name) {
    std::vector<char> path(name.begin(), name.end());
    // The range copy leaves out the terminator, which the string built from this buffer below
    // needs to find its end.
    path.push_back('\0');
    os_NormalizePath(path.data());
    std::string key = path.data();
    if (!key.empty() && key[0] == '\\') key.erase(0, 1);
    // tolower is undefined for negative values, which a signed char gives for bytes above 127,
    // hence the cast.
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

void RebindShaders(int, char**) { CShaderMgr::Instance().ReloadAll(r_GetDevice().GetDevice()); }

}  // namespace

void r_SetConsoleProgramRegistrar(ConsoleProgramRegistrar registrar) {
    g_registrar = registrar;
    g_registered = false;
}

CShaderMgr& CShaderMgr::Instance() {
    static CShaderMgr manager;
    // Tried at each call rather than in the constructor, since the registrar may be handed over
    // after the manager exists.
    manager.RegisterPrograms();
    return manager;
}

CShaderMgr::~CShaderMgr() { Term(); }

void CShaderMgr::RegisterPrograms() {
    if (g_registered || !g_registrar) return;
    // Refused while the console is down: the next use tries again.
    g_registered = g_registrar("RebindShaders", RebindShaders) == QV_OK;
}

gfx::IEffectPool* CShaderMgr::GetPool() {
    // A failed creation leaves pool_ null, so the next call tries again.
    if (!pool_ && gfx::Failed(gfx::CreateEffectPool(&pool_))) pool_ = nullptr;
    return pool_;
}

// The record must not be null. Both links are made while effect still holds the object, before the
// move into the list hands over ownership.
CEffect* CShaderMgr::Keep(QVOwned<CEffect> effect, ClientFileRecord* record) {
    record->object = effect.get();
    record->release = ForgetEffectRecord;
    effect->SetFileRecord(record);
    effects_.push_back(std::move(effect));
    return effects_.back().get();
}

// An effect the table let go of is still ours: it gets its record back
// rather than a copy being made.
CEffect* CShaderMgr::Relink(ClientFileRecord* record, const std::string& name, ClientFileRecord* compiledRecord,
                            const std::string& compiledName) {
    for (const QVOwned<CEffect>& effect : effects_) {
        if (effect->GetFileRecord()) continue;
        ClientFileRecord* target = nullptr;
        // The effect goes back to the record whose name matches its own file name, the compiled
        // name being tested first: asked for "a.fx", an effect named "a.fxo" returns to the record
        // of "a.fxo".
        if (compiledRecord && SafeStrEqualNoCase(effect->GetFileName(), compiledName.c_str())) target = compiledRecord;
        if (!target && record && SafeStrEqualNoCase(effect->GetFileName(), name.c_str())) target = record;
        if (!target) continue;
        target->object = effect.get();
        target->release = ForgetEffectRecord;
        effect->SetFileRecord(target);
        return effect.get();
    }
    return nullptr;
}

CEffect* CShaderMgr::LoadEffect(const char* fileName) {
    if (!fileName || !*fileName || !g_pClientFiles) return nullptr;
    const std::string name = fileName;
    ClientFileRecord* const record = g_pClientFiles->FindOrAdd(fileName, kClientFileEffect);
    if (record && record->object) return static_cast<CEffect*>(record->object);
    const std::string compiledName = CompiledName(name);
    ClientFileRecord* const compiledRecord = g_pClientFiles->FindOrAdd(compiledName.c_str(), kClientFileEffect);
    // Keep links one record only. After "water.fx" was loaded from "water.fxo" its own record is
    // still empty, and later requests for it find the effect here.
    if (compiledRecord && compiledRecord->object) return static_cast<CEffect*>(compiledRecord->object);
    if (!record && !compiledRecord) return nullptr;
    if (CEffect* const kept = Relink(record, name, compiledRecord, compiledName)) return kept;

    // A file naming itself, directly or through others, while it loads.
    const std::string key = LoadingKey(name);
    // The record checks above cannot catch this case, because no record holds the effect until
    // Keep runs after the load.
    if (loading_.count(key)) return nullptr;
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    QVOwned<CEffect> effect = qv_MakeOwned<CEffect>();
    if (!device || !effect) return nullptr;
    // Inserted after the last early return, so that the erase below is reached for each key that
    // goes in.
    loading_.insert(key);
    ClientFileRecord* linked = compiledRecord;
    bool loaded = compiledRecord && effect->LoadFromFile(device, compiledName.c_str(), true);
    if (!loaded) {
        sys_DebugPrint("Warning: Failed to load compiled version of shader %s\n", fileName);
        // linked follows the form being tried, so that Keep ties the effect to the record of the
        // file it came from.
        linked = record;
        loaded = record && effect->LoadFromFile(device, fileName, false);
        if (!loaded) sys_DebugPrint("Warning: Failed to load source version of shader %s\n", fileName);
    }
    loading_.erase(key);
    // A failed load fills no record, so the next request tries the files again.
    return loaded ? Keep(std::move(effect), linked) : nullptr;
}

bool CShaderMgr::LoadLibraryEffect(const char* name, const void* data, std::uint32_t size) {
    if (!name || !*name || !g_pClientFiles) return false;
    // The name is used as given, without a compiled name beside it. A failed build leaves the
    // record empty, so a later LoadEffect of the name can still go to the files.
    ClientFileRecord* const record = g_pClientFiles->FindOrAdd(name, kClientFileEffect);
    if (!record) return false;
    if (record->object) return true;
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    QVOwned<CEffect> effect = qv_MakeOwned<CEffect>();
    if (!device || !effect || !effect->LoadFromLibrary(device, name, data, size)) {
        sys_DebugPrint("Warning: Failed to load library version of shader %s\n", name);
        return false;
    }
    Keep(std::move(effect), record);
    return true;
}

bool CShaderMgr::ReloadAll(gfx::IDevice* device) {
    bool all = true;
    // Reloads may load referenced effects, which join the end of the list.
    const std::size_t count = effects_.size();
    // Indexed rather than iterated, because an effect added during a reload can make the vector
    // reallocate.
    for (std::size_t i = 0; i < count; ++i) {
        CEffect* const effect = effects_[i].get();
        // The copy keeps the name valid through the reload and for the message after it, whatever
        // happens to the effect's own string.
        const std::string fileName = effect->GetFileName();
        if (!effect->LoadFromFile(device, fileName.c_str(), effect->IsCompiled())) {
            sys_DebugPrint("Failed re-loading shader %s\n", fileName.c_str());
            all = false;
        }
    }
    if (all) sys_DebugPrint("Shaders reloaded successfully.\n");
    return all;
}

bool CShaderMgr::OnLostDevice() {
    for (const QVOwned<CEffect>& effect : effects_) {
        // An effect without a D3D object is passed over and does not count as a failure.
        if (effect->GetD3DEffect() && gfx::Failed(effect->GetD3DEffect()->OnLostDevice())) return false;
    }
    return true;
}

bool CShaderMgr::OnResetDevice() {
    for (const QVOwned<CEffect>& effect : effects_) {
        if (effect->GetD3DEffect() && gfx::Failed(effect->GetD3DEffect()->OnResetDevice())) return false;
    }
    return true;
}

void CShaderMgr::Term() {
    // Records are cleared while the effects still exist, or the table would keep pointers to
    // deleted objects. The pool is released after the effects that share it. A second call, such
    // as the destructor's after r_TermShaders, finds empty lists and a null pool.
    for (const QVOwned<CEffect>& effect : effects_) {
        if (ClientFileRecord* const record = effect->GetFileRecord()) {
            record->object = nullptr;
            record->release = nullptr;
        }
    }
    effects_.clear();
    loading_.clear();
    if (pool_) pool_->Release();
    pool_ = nullptr;
}

void r_TermShaders() { CShaderMgr::Instance().Term(); }
void r_ReleaseEffectObjects() { CShaderMgr::Instance().OnLostDevice(); }
bool r_RestoreEffectObjects() { return CShaderMgr::Instance().OnResetDevice(); }

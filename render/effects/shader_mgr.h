// The shader manager: owns every effect, made once per file name and kept in
// the client file table (kind 2) so a name finds the one effect made of it;
// effects come from their compiled file (".fxo") first, then their source,
// or from shader libraries. All effects share one pool. The console program
// "RebindShaders" reloads every effect from its file.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/console/console_state.h"
#include "core/memory/owned.h"
#include "qv_result.h"
#include "render/effects/effect.h"

// Where materials get their effects by file name.
class IEffectLoader {
public:
    virtual CEffect* LoadEffect(const char* fileName) = 0;

protected:
    ~IEffectLoader() = default;
};

// How the renderer registers its console programs: the client interface's
// registration, handed over by the client manager.
using ConsoleProgramRegistrar = QVResult (*)(const char* name, ConsoleCommandHandler handler);
// The next use of the shader manager registers its program through it.
void r_SetConsoleProgramRegistrar(ConsoleProgramRegistrar registrar);

class CShaderMgr final : public IEffectLoader {
public:
    static CShaderMgr& Instance();
    ~CShaderMgr();

    // The effect of the file, made on the current device the first time;
    // null (with a warning) when neither form can be read and built, and
    // for a file whose load is under way (effects naming each other).
    CEffect* LoadEffect(const char* fileName) override;
    // An effect from a shader library's compiled bytes, unless the name has
    // one already (true).
    bool LoadLibraryEffect(const char* name, const void* data, std::uint32_t size);
    // Every effect loaded again from its file; false when any failed.
    bool ReloadAll(gfx::IDevice* device);
    // Forwarded to every effect object; false at the first that fails.
    bool OnLostDevice();
    bool OnResetDevice();
    // Deletes every effect (renderer shutdown).
    void Term();

    std::size_t Count() const { return effects_.size(); }
    // Made on first use; null when it cannot be.
    gfx::IEffectPool* GetPool();

private:
    CShaderMgr() = default;
    void RegisterPrograms();
    CEffect* Keep(QVOwned<CEffect> effect, ClientFileRecord* record);
    CEffect* Relink(ClientFileRecord* record, const std::string& name, ClientFileRecord* compiledRecord,
                    const std::string& compiledName);

    gfx::IEffectPool* pool_ = nullptr;
    std::vector<QVOwned<CEffect>> effects_;
    // Normalised names of the files being loaded.
    std::set<std::string> loading_;
};

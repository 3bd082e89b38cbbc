// The shader manager: owns every effect, made once per file name and kept in
// the client file table (kind 2) so a name finds the one effect made of it.
// So far effects load from their source file only; compiled files, shader
// libraries and reloading come with the rest of the shader manager.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory/owned.h"
#include "render/effects/effect.h"

// Where materials get their effects by file name.
class IEffectLoader {
public:
    virtual CEffect* LoadEffect(const char* fileName) = 0;

protected:
    ~IEffectLoader() = default;
};

class CShaderMgr final : public IEffectLoader {
public:
    static CShaderMgr& Instance();
    ~CShaderMgr();

    // The effect of the file, made on the current device the first time;
    // null (with a warning) when the file cannot be read or built.
    CEffect* LoadEffect(const char* fileName) override;
    // Deletes every effect (renderer shutdown).
    void Term();
    std::size_t Count() const { return effects_.size(); }

private:
    CShaderMgr() = default;

    gfx::IEffectPool* pool_ = nullptr;
    std::vector<QVOwned<CEffect>> effects_;
};

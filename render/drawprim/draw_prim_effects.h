// What draw-prim draws with: the textured and material vertex declarations,
// shared through the custom-render interface, and the three draw-prim
// effects, one per blend mode.
#pragma once

#include <cstdint>

class CEffect;
class CVertexDecl;

inline constexpr std::uint32_t kDrawPrimBlendModes = 3;

class CDrawPrimEffects {
public:
    static CDrawPrimEffects& Instance();

    // Old declarations released, the two made and the three effects loaded;
    // false when any is missing (what could be made is kept).
    bool Load();
    // The declarations released and the effects forgotten (the shader
    // manager owns them).
    void Release();

    // Modes outside 0 to 2 draw as 0.
    CEffect* GetEffect(std::int32_t blendMode) const;
    CVertexDecl* GetTexturedDecl() const { return textured_; }
    CVertexDecl* GetMaterialDecl() const { return material_; }

private:
    CDrawPrimEffects() = default;

    CVertexDecl* textured_ = nullptr;
    CVertexDecl* material_ = nullptr;
    CEffect* effects_[kDrawPrimBlendModes] = {};
};

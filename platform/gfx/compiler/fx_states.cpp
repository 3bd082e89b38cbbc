/*
 * Holds the vocabulary of effect states as constant tables and answers lookups by name. A caller
 * first finds the state with FindRenderState or FindSamplerState, takes the value kind from the
 * StateInfo, and passes that kind to FindValueName when the value is a word. Nothing here changes
 * at run time, and a failed lookup is reported by a null pointer or false, so the error message is
 * up to the caller.
 */
#include "platform/gfx/compiler/fx_states.h"

#include "platform/gfx/compiler/fx_lexer.h"
#include "platform/gfx/gfx_codes.h"

namespace gfx::fx {

namespace {

// Each row ties a name in effect text to a render state code and to the kind of value it takes.
// The kind matters as much as the code: it selects which names FindValueName accepts, so with the
// wrong kind a valid word would be refused or turned into another state's number.
constexpr StateInfo kRenderStates[] = {
    {"ZEnable", RS_ZENABLE, ValueKind::Bool},
    {"ZWriteEnable", RS_ZWRITEENABLE, ValueKind::Bool},
    {"ZFunc", RS_ZFUNC, ValueKind::Compare},
    {"CullMode", RS_CULLMODE, ValueKind::Cull},
    {"FillMode", RS_FILLMODE, ValueKind::Fill},
    {"ShadeMode", RS_SHADEMODE, ValueKind::Shade},
    {"DitherEnable", RS_DITHERENABLE, ValueKind::Bool},
    {"AlphaBlendEnable", RS_ALPHABLENDENABLE, ValueKind::Bool},
    {"SrcBlend", RS_SRCBLEND, ValueKind::Blend},
    {"DestBlend", RS_DESTBLEND, ValueKind::Blend},
    {"BlendOp", RS_BLENDOP, ValueKind::BlendOp},
    {"BlendFactor", RS_BLENDFACTOR, ValueKind::Integer},
    {"SeparateAlphaBlendEnable", RS_SEPARATEALPHABLENDENABLE, ValueKind::Bool},
    {"SrcBlendAlpha", RS_SRCBLENDALPHA, ValueKind::Blend},
    {"DestBlendAlpha", RS_DESTBLENDALPHA, ValueKind::Blend},
    {"BlendOpAlpha", RS_BLENDOPALPHA, ValueKind::BlendOp},
    {"AlphaTestEnable", RS_ALPHATESTENABLE, ValueKind::Bool},
    {"AlphaRef", RS_ALPHAREF, ValueKind::Integer},
    {"AlphaFunc", RS_ALPHAFUNC, ValueKind::Compare},
    {"StencilEnable", RS_STENCILENABLE, ValueKind::Bool},
    {"StencilFunc", RS_STENCILFUNC, ValueKind::Compare},
    {"StencilRef", RS_STENCILREF, ValueKind::Integer},
    {"StencilMask", RS_STENCILMASK, ValueKind::Integer},
    {"StencilWriteMask", RS_STENCILWRITEMASK, ValueKind::Integer},
    {"StencilFail", RS_STENCILFAIL, ValueKind::StencilOp},
    {"StencilZFail", RS_STENCILZFAIL, ValueKind::StencilOp},
    {"StencilPass", RS_STENCILPASS, ValueKind::StencilOp},
    {"TwoSidedStencilMode", RS_TWOSIDEDSTENCILMODE, ValueKind::Bool},
    {"CCW_StencilFail", RS_CCW_STENCILFAIL, ValueKind::StencilOp},
    {"CCW_StencilZFail", RS_CCW_STENCILZFAIL, ValueKind::StencilOp},
    {"CCW_StencilPass", RS_CCW_STENCILPASS, ValueKind::StencilOp},
    {"CCW_StencilFunc", RS_CCW_STENCILFUNC, ValueKind::Compare},
    {"ColorWriteEnable", RS_COLORWRITEENABLE, ValueKind::ColorWrite},
    {"ScissorTestEnable", RS_SCISSORTESTENABLE, ValueKind::Bool},
    {"DepthBias", RS_DEPTHBIAS, ValueKind::Float},
    {"SlopeScaleDepthBias", RS_SLOPESCALEDEPTHBIAS, ValueKind::Float},
    {"ClipPlaneEnable", RS_CLIPPLANEENABLE, ValueKind::Integer},
    {"FogEnable", RS_FOGENABLE, ValueKind::Bool},
    {"Lighting", RS_LIGHTING, ValueKind::Bool},
    {"SpecularEnable", RS_SPECULARENABLE, ValueKind::Bool},
};

// Sampler states have a table of their own, so a name is recognized just in the place where it
// belongs: "AddressU" is not found as a render state, nor "ZEnable" as a sampler state.
constexpr StateInfo kSamplerStates[] = {
    {"AddressU", SAMP_ADDRESSU, ValueKind::Address},
    {"AddressV", SAMP_ADDRESSV, ValueKind::Address},
    {"AddressW", SAMP_ADDRESSW, ValueKind::Address},
    {"BorderColor", SAMP_BORDERCOLOR, ValueKind::Integer},
    {"MagFilter", SAMP_MAGFILTER, ValueKind::Filter},
    {"MinFilter", SAMP_MINFILTER, ValueKind::Filter},
    {"MipFilter", SAMP_MIPFILTER, ValueKind::Filter},
    {"MipMapLodBias", SAMP_MIPMAPLODBIAS, ValueKind::Float},
    {"MaxMipLevel", SAMP_MAXMIPLEVEL, ValueKind::Integer},
    {"MaxAnisotropy", SAMP_MAXANISOTROPY, ValueKind::Integer},
    {"SRGBTexture", SAMP_SRGBTEXTURE, ValueKind::Bool},
};

// One word that may stand as a value, valid for a single kind. A word shared by several kinds
// needs a row for each.
struct ValueName {
    ValueKind kind;
    const char* name;
    std::uint32_t value;
};

// Names repeat across kinds with unrelated codes: "None" is a cull mode and a filter, "Point" a
// fill mode and a filter, "Zero" a blend factor and a stencil operation. Integer and Float have no
// rows, so a word given for such a state is not found. The ColorWrite values are single bits that
// can be combined with a bitwise or: Red and Alpha together are 1 | 8 = 9.
constexpr ValueName kValues[] = {
    {ValueKind::Bool, "True", 1}, {ValueKind::Bool, "False", 0},
    {ValueKind::Cull, "None", CULL_NONE}, {ValueKind::Cull, "CW", CULL_CW}, {ValueKind::Cull, "CCW", CULL_CCW},
    {ValueKind::Fill, "Point", FILL_POINT}, {ValueKind::Fill, "Wireframe", FILL_WIREFRAME}, {ValueKind::Fill, "Solid", FILL_SOLID},
    {ValueKind::Shade, "Flat", SHADE_FLAT}, {ValueKind::Shade, "Gouraud", SHADE_GOURAUD},
    {ValueKind::Compare, "Never", CMP_NEVER}, {ValueKind::Compare, "Less", CMP_LESS}, {ValueKind::Compare, "Equal", CMP_EQUAL},
    {ValueKind::Compare, "LessEqual", CMP_LESSEQUAL}, {ValueKind::Compare, "Greater", CMP_GREATER},
    {ValueKind::Compare, "NotEqual", CMP_NOTEQUAL}, {ValueKind::Compare, "GreaterEqual", CMP_GREATEREQUAL},
    {ValueKind::Compare, "Always", CMP_ALWAYS},
    {ValueKind::Blend, "Zero", BLEND_ZERO}, {ValueKind::Blend, "One", BLEND_ONE}, {ValueKind::Blend, "SrcColor", BLEND_SRCCOLOR},
    {ValueKind::Blend, "InvSrcColor", BLEND_INVSRCCOLOR}, {ValueKind::Blend, "SrcAlpha", BLEND_SRCALPHA},
    {ValueKind::Blend, "InvSrcAlpha", BLEND_INVSRCALPHA}, {ValueKind::Blend, "DestAlpha", BLEND_DESTALPHA},
    {ValueKind::Blend, "InvDestAlpha", BLEND_INVDESTALPHA}, {ValueKind::Blend, "DestColor", BLEND_DESTCOLOR},
    {ValueKind::Blend, "InvDestColor", BLEND_INVDESTCOLOR}, {ValueKind::Blend, "SrcAlphaSat", BLEND_SRCALPHASAT},
    {ValueKind::Blend, "BlendFactor", BLEND_BLENDFACTOR}, {ValueKind::Blend, "InvBlendFactor", BLEND_INVBLENDFACTOR},
    {ValueKind::BlendOp, "Add", BLENDOP_ADD}, {ValueKind::BlendOp, "Subtract", BLENDOP_SUBTRACT},
    {ValueKind::BlendOp, "RevSubtract", BLENDOP_REVSUBTRACT}, {ValueKind::BlendOp, "Min", BLENDOP_MIN},
    {ValueKind::BlendOp, "Max", BLENDOP_MAX},
    {ValueKind::StencilOp, "Keep", STENCILOP_KEEP}, {ValueKind::StencilOp, "Zero", STENCILOP_ZERO},
    {ValueKind::StencilOp, "Replace", STENCILOP_REPLACE}, {ValueKind::StencilOp, "IncrSat", STENCILOP_INCRSAT},
    {ValueKind::StencilOp, "DecrSat", STENCILOP_DECRSAT}, {ValueKind::StencilOp, "Invert", STENCILOP_INVERT},
    {ValueKind::StencilOp, "Incr", STENCILOP_INCR}, {ValueKind::StencilOp, "Decr", STENCILOP_DECR},
    {ValueKind::ColorWrite, "Red", 1}, {ValueKind::ColorWrite, "Green", 2}, {ValueKind::ColorWrite, "Blue", 4},
    {ValueKind::ColorWrite, "Alpha", 8},
    {ValueKind::Filter, "None", TEXF_NONE}, {ValueKind::Filter, "Point", TEXF_POINT}, {ValueKind::Filter, "Linear", TEXF_LINEAR},
    {ValueKind::Filter, "Anisotropic", TEXF_ANISOTROPIC},
    {ValueKind::Address, "Wrap", TADDRESS_WRAP}, {ValueKind::Address, "Mirror", TADDRESS_MIRROR},
    {ValueKind::Address, "Clamp", TADDRESS_CLAMP}, {ValueKind::Address, "Border", TADDRESS_BORDER},
};

// Takes the table by reference to array, so its size is deduced and a new row needs no count to be
// updated. The scan is linear and returns the first match, so names should be unique within a
// table.
template <std::size_t N>
const StateInfo* Find(const StateInfo (&table)[N], const std::string& name) {
    for (const StateInfo& info : table) {
        if (SameWord(name, info.name)) return &info;
    }
    return nullptr;
}

}  // namespace

// The pointer refers to an entry of a constant table, so it stays valid for the whole run and must
// not be freed. It is null for an unknown name and has to be checked before use.
const StateInfo* FindRenderState(const std::string& name) { return Find(kRenderStates, name); }
const StateInfo* FindSamplerState(const std::string& name) { return Find(kSamplerStates, name); }

// Resolves one word per call; an expression that joins several, such as a color mask, has to be
// split before. When no row fits both the kind and the name, the result is false and *value keeps
// what it held.
bool FindValueName(ValueKind kind, const std::string& name, std::uint32_t* value) {
    for (const ValueName& entry : kValues) {
        // The kind has to match along with the name, or "Point" for a filter would stop at the
        // fill mode's row, which comes first.
        if (entry.kind == kind && SameWord(name, entry.name)) {
            *value = entry.value;
            return true;
        }
    }
    return false;
}

}  // namespace gfx::fx

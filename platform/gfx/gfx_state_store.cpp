/*
 * Holds the fixed-function device state and answers Set and Get calls from it without touching any
 * graphics API. The two tables of valid and default states come first, and StateStore builds on
 * them: ResetToDefaults fills its arrays from the default functions, and the setters and getters
 * let the validity functions decide which numbers may index those arrays. Setters here write
 * nothing when they return ERR_INVALIDCALL.
 */
#include "platform/gfx/gfx_state_store.h"

namespace gfx {

namespace {

// Both ends count as inside, so InRange(s, 52, 60) accepts nine states.
bool InRange(std::uint32_t value, std::uint32_t first, std::uint32_t last) { return value >= first && value <= last; }

}  // namespace

// This check is also the bounds check for renderStates_: the highest number it accepts is 209, so
// kRenderStateCount has to be at least 210. Numbers in the gaps, such as 138, 144 or 153, are
// refused even though the array may have a slot for them.
bool IsValidRenderState(std::uint32_t s) {
    switch (s) {
        case 7: case 8: case 9: case 14: case 15: case 16: case 19: case 20: case 22: case 23: case 24: case 25:
        case 26: case 27: case 28: case 29: case 34: case 35: case 36: case 37: case 38: case 48:
        case 139: case 140: case 141: case 142: case 143: case 151: case 152: case 165: case 166: case 167:
        case 168: case 170: case 171: case 172: case 173: case 174: case 175: case 176:
            return true;
        default: break;
    }
    return InRange(s, 52, 60) || InRange(s, 128, 137) || InRange(s, 145, 148) || InRange(s, 154, 163) ||
           InRange(s, 178, 195) || InRange(s, 198, 209);
}

// Values are raw 32-bit words, so float states are given as their IEEE bit patterns. For example
// 0x42800000 has exponent field 133, and 2 to the power 133 - 127 is 64.0f. ResetToDefaults also
// asks for numbers that are not valid states, and those get 0 from the default branch.
std::uint32_t DefaultRenderState(std::uint32_t s) {
    switch (s) {
        case RS_ZENABLE: return 1;
        case RS_FILLMODE: return FILL_SOLID;
        case RS_SHADEMODE: return SHADE_GOURAUD;
        case RS_ZWRITEENABLE: return 1;
        case RS_LASTPIXEL: return 1;
        case RS_SRCBLEND: return BLEND_ONE;
        case RS_DESTBLEND: return BLEND_ZERO;
        case RS_CULLMODE: return CULL_CCW;
        case RS_ZFUNC: return CMP_LESSEQUAL;
        case RS_ALPHAFUNC: return CMP_ALWAYS;
        case RS_FOGDENSITY: return 0x3F800000u;  // 1.0f
        case RS_FOGEND: return 0x3F800000u;
        case RS_STENCILFAIL: case RS_STENCILZFAIL: case RS_STENCILPASS: return STENCILOP_KEEP;
        case RS_STENCILFUNC: return CMP_ALWAYS;
        case RS_STENCILMASK: case RS_STENCILWRITEMASK: return 0xFFFFFFFFu;
        case RS_TEXTUREFACTOR: return 0xFFFFFFFFu;
        case RS_CLIPPING: case RS_LIGHTING: case RS_COLORVERTEX: return 1;
        case 142: return 1;   // local viewer
        case 145: return 1;   // diffuse material source: colour 1
        case 146: return 2;   // specular material source: colour 2
        case 154: case 155: return 0x3F800000u;  // point sizes
        case 158: return 0x3F800000u;  // point scale A
        case 161: return 1;   // multisample antialias
        case 162: return 0xFFFFFFFFu;  // multisample mask
        case 166: return 0x42800000u;  // point size max 64.0f
        case RS_COLORWRITEENABLE: case 190: case 191: case 192: return 0xF;
        case RS_BLENDOP: case RS_BLENDOPALPHA: return BLENDOP_ADD;
        case 172: return 3;   // position degree: cubic
        case 173: return 1;   // normal degree: linear
        case 178: case 179: return 0x3F800000u;  // tessellation levels
        case RS_ADAPTIVETESS_Z: case RS_ADAPTIVETESS_W: return 0;
        case RS_CCW_STENCILFAIL: case RS_CCW_STENCILZFAIL: case RS_CCW_STENCILPASS: return STENCILOP_KEEP;
        case RS_CCW_STENCILFUNC: return CMP_ALWAYS;
        case RS_BLENDFACTOR: return 0xFFFFFFFFu;
        case RS_SRCBLENDALPHA: return BLEND_ONE;
        case RS_DESTBLENDALPHA: return BLEND_ZERO;
        default: return 0;
    }
}

bool IsValidSamplerState(std::uint32_t state) { return state >= SAMP_ADDRESSU && state <= 13; }

std::uint32_t DefaultSamplerState(std::uint32_t state) {
    switch (state) {
        case SAMP_ADDRESSU: case SAMP_ADDRESSV: case SAMP_ADDRESSW: return TADDRESS_WRAP;
        case SAMP_MAGFILTER: case SAMP_MINFILTER: return TEXF_POINT;
        case SAMP_MAXANISOTROPY: return 1;
        default: return 0;
    }
}

// Both loops cover the whole arrays, gaps included, so no slot keeps an old value. Viewport and
// scissor only return to their blank form here; the owner has to size them to its render target
// afterwards.
void StateStore::ResetToDefaults() {
    for (std::uint32_t state = 0; state < kRenderStateCount; ++state) renderStates_[state] = DefaultRenderState(state);
    for (auto& sampler : samplers_) {
        for (std::uint32_t state = 0; state < kSamplerStateCount; ++state) sampler[state] = DefaultSamplerState(state);
    }
    // An empty map means identity for every transform, because GetTransform builds one when it
    // finds no entry.
    transforms_.clear();
    for (auto& plane : clipPlanes_) plane = {0, 0, 0, 0};
    viewport = Viewport();
    scissor = Rect();
}

Result StateStore::SetRenderState(std::uint32_t state, std::uint32_t value) {
    if (!IsValidRenderState(state)) return ERR_INVALIDCALL;
    renderStates_[state] = value;
    return OK;
}

Result StateStore::GetRenderState(std::uint32_t state, std::uint32_t* value) const {
    if (!IsValidRenderState(state) || !value) return ERR_INVALIDCALL;
    *value = renderStates_[state];
    return OK;
}

Result StateStore::SetSamplerState(std::uint32_t sampler, std::uint32_t state, std::uint32_t value) {
    if (sampler >= kSamplerCount || !IsValidSamplerState(state)) return ERR_INVALIDCALL;
    samplers_[sampler][state] = value;
    return OK;
}

Result StateStore::GetSamplerState(std::uint32_t sampler, std::uint32_t state, std::uint32_t* value) const {
    if (sampler >= kSamplerCount || !IsValidSamplerState(state) || !value) return ERR_INVALIDCALL;
    *value = samplers_[sampler][state];
    return OK;
}

// Accepted numbers are sparse: view, projection, eight texture matrices and 256 world matrices.
// That is why they key a map instead of indexing an array. The matrix is copied, so the caller
// keeps its own.
Result StateStore::SetTransform(std::uint32_t state, const Matrix* matrix) {
    const bool valid = state == TS_VIEW || state == TS_PROJECTION || InRange(state, TS_TEXTURE0, TS_TEXTURE0 + 7) ||
                       InRange(state, TS_WORLD, TS_WORLD + 255);
    if (!valid || !matrix) return ERR_INVALIDCALL;
    transforms_[state] = *matrix;
    return OK;
}

Result StateStore::GetTransform(std::uint32_t state, Matrix* matrix) const {
    if (!matrix) return ERR_INVALIDCALL;
    const auto found = transforms_.find(state);
    if (found != transforms_.end()) {
        *matrix = found->second;
        return OK;
    }
    *matrix = Matrix();
    // Only the diagonal is written, so the zeros elsewhere have to come from Matrix().
    for (int i = 0; i < 4; ++i) matrix->m[i][i] = 1;
    return OK;
}

// The caller must supply four readable floats; they are copied as given, without normalising.
Result StateStore::SetClipPlane(std::uint32_t index, const float* plane) {
    if (index >= kMaxClipPlanes || !plane) return ERR_INVALIDCALL;
    for (int i = 0; i < 4; ++i) clipPlanes_[index][i] = plane[i];
    return OK;
}

Result StateStore::GetClipPlane(std::uint32_t index, float* plane) const {
    if (index >= kMaxClipPlanes || !plane) return ERR_INVALIDCALL;
    for (int i = 0; i < 4; ++i) plane[i] = clipPlanes_[index][i];
    return OK;
}

}  // namespace gfx

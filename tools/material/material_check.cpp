/*
 * Sets up a recording device with one scripted effect, so that materials can be loaded without
 * real effect files. The constructor loads that effect once, and LoadEffect returns it for each
 * request while noting the name asked for. DescribeMaterial turns a loaded material and that name
 * back into the command lines CompileMaterialSource accepts.
 */
#include "tools/material/material_check.h"

#include <cstdio>
#include <cstring>

#include "platform/gfx/recording/recording_gfx.h"

namespace {

// Used both as the scripted effect's source and as the bytes loaded, 14 of them without the NUL.
constexpr char kStandInSource[] = "material check";

const char* TypeName(std::uint32_t type) {
    switch (type) {
        case matparam::TEXTURE: return "texture";
        case matparam::FLOAT3: return "float3";
        case matparam::FLOAT4: return "float4";
        case matparam::INT: return "int";
        case matparam::FLOAT: return "float";
        default: return "bool";
    }
}

// Quoted as the source reader takes it back.
std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

}  // namespace

// A missing device or a failed load leaves effect_ empty, which is what Ready reports.
CMaterialCheck::CMaterialCheck() {
    gfx::recording::Script script = gfx::recording::DefaultScript();
    gfx::recording::Effect standIn;
    standIn.source = kStandInSource;
    script.effects.push_back(standIn);
    shell_ = gfx::recording::CreateShell(script);
    device_ = gfx::recording::CreateSmallDevice(shell_);
    if (!device_) return;
    effect_ = qv_MakeOwned<CEffect>();
    if (effect_ && !effect_->LoadFromLibrary(device_, kStandInSource, kStandInSource, sizeof(kStandInSource) - 1)) {
        effect_.reset();
    }
}

// The effect was loaded on the device and the device made from the shell, so they are let go in
// the reverse order.
CMaterialCheck::~CMaterialCheck() {
    effect_.reset();
    if (device_) device_->Release();
    if (shell_) shell_->Release();
}

// The checker keeps ownership of the returned effect, which is null when setup failed. A null name
// is kept as an empty one, and each call replaces the name before it.
CEffect* CMaterialCheck::LoadEffect(const char* fileName) {
    effectName_ = fileName ? fileName : "";
    return effect_.get();
}

std::string DescribeMaterial(const CMaterial& material, const std::string& effectName) {
    std::string text = "effect " + Quoted(effectName.c_str()) + "\n";
    char line[160];
    for (std::uint32_t i = 0; i < material.GetParamCount(); ++i) {
        const CMaterialParam* const param = material.GetParam(i);
        const std::uint32_t type = param->GetType();
        text += std::string(TypeName(type)) + " " + Quoted(param->GetName());
        if (type == matparam::TEXTURE) {
            const char* const file = static_cast<const CMaterialTextureParam*>(param)->GetFileName();
            // A texture without a file prints no second word, which the source reader takes as
            // holding none.
            text += (*file ? " " + Quoted(file) : std::string()) + "\n";
            continue;
        }
        const void* const value = static_cast<const CMaterialValueParam*>(param)->Value();
        if (type == matparam::INT || type == matparam::BOOL) {
            std::int32_t number;
            std::memcpy(&number, value, 4);
            std::snprintf(line, sizeof(line), " %d\n", number);
        } else {
            float v[4] = {};
            // Copies only the bytes the type has; the rest of v stays zero.
            std::memcpy(v, value, type == matparam::FLOAT3 ? 12 : type == matparam::FLOAT4 ? 16 : 4);
            // Nine significant digits are enough to read back the same 32-bit float: 0.1 prints as
            // 0.100000001.
            if (type == matparam::FLOAT3) std::snprintf(line, sizeof(line), " %.9g %.9g %.9g\n", v[0], v[1], v[2]);
            if (type == matparam::FLOAT4) std::snprintf(line, sizeof(line), " %.9g %.9g %.9g %.9g\n", v[0], v[1], v[2], v[3]);
            if (type == matparam::FLOAT) std::snprintf(line, sizeof(line), " %.9g\n", v[0]);
        }
        text += line;
    }
    return text;
}

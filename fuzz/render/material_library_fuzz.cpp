// Reads arbitrary bytes as a material library, from a stream that knows its
// length and from one that does not. A refused library keeps nothing; an
// accepted one has every string terminated inside its block, every type a
// material holds, every record found by its own name, and every material
// record builds a material over a stand-in effect. ASan catches what reads
// or writes past the block.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/base/strings.h"
#include "files/streams/streams.h"
#include "fuzz/support/lengthless_stream.h"
#include "render/libraries/material_lib.h"
#include "render/materials/material_mgr.h"
#include "tools/material/material_check.h"

namespace {

CMaterialCheck& Check() {
    static CMaterialCheck check;
    return check;
}

// Touches every byte of the text, so ASan sees a read past the block.
std::size_t Length(const char* text) {
    if (!text) std::abort();
    return std::strlen(text);
}

void CheckRecords(const CMaterialLib& lib) {
    for (std::uint32_t i = 0; i < lib.GetMaterialCount(); ++i) {
        const MaterialLibRecord& record = *lib.GetMaterial(i);
        Length(record.name);
        Length(record.effectName);
        const MaterialLibRecord* const found = lib.FindMaterial(record.name);
        if (!found || SafeStrcmpNoCase(found->name, record.name) != 0) std::abort();
        for (std::uint32_t j = 0; j < record.paramCount; ++j) {
            const MaterialLibParam& param = record.params[j];
            std::uint32_t type = 0;
            std::memcpy(&type, param.definition, sizeof(type));
            if (!matparam::IsKnown(type)) std::abort();
            Length(reinterpret_cast<const char*>(param.definition + 4));
            if (type == matparam::TEXTURE) Length(static_cast<const char*>(param.data));
            if (type == matparam::FLOAT3 || type == matparam::FLOAT4) {
                float values[4];
                std::memcpy(values, param.data, matparam::ValueSize(type));
            }
        }
        CMaterial material;
        if (material.ReadFromLibrary(record, Check()) && material.GetParamCount() > record.paramCount) std::abort();
    }
    for (std::uint32_t i = 0; i < lib.GetTextureAnimCount(); ++i) {
        const TextureAnimLibRecord& record = *lib.GetTextureAnim(i);
        Length(record.name);
        if (!lib.FindTextureAnim(record.name)) std::abort();
        for (std::uint32_t j = 0; j < record.frameCount; ++j) Length(record.frames[j]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IInStream* const stream = CreateMemInStream(data, static_cast<std::uint32_t>(size), false);
    if (!stream || !Check().Ready()) std::abort();
    LengthlessInStream lengthless(*stream);
    IInStream& input = (size & 1) ? static_cast<IInStream&>(lengthless) : *stream;
    CMaterialLib lib;
    const bool read = lib.Read(input);
    stream->Release();
    if (!read) {
        if (lib.GetMaterialCount() != 0 || lib.GetTextureAnimCount() != 0) std::abort();
        return 0;
    }
    CheckRecords(lib);
    CMaterialMgr::Instance().Term();
    return 0;
}

/*
 * Turns input files into the descriptions a library is written from, and turns a finished library
 * back into text. Materials and libraries are told apart by their first four bytes, and binary
 * ones go through the engine's own readers over an in-memory stream, so what is accepted here is
 * what those readers accept. Shader entries come back through a callback and are gathered in a
 * static list, which must be cleared before each read and makes that path unfit for parallel
 * calls. Describing appends to the caller's text as it goes, so a failure can leave a partial
 * listing there.
 */
#include "tools/qvlibc/library_inputs.h"

#include <cstdio>
#include <cstring>

#include "files/streams/streams.h"
#include "render/libraries/material_lib.h"
#include "render/libraries/shader_lib_mgr.h"
#include "tools/common/source_words.h"
#include "tools/material/material_check.h"
#include "tools/material/material_source.h"

const char* const kTextureAnimListFormat =
    "A texture-animation list: one animation per line, '#' starts a comment line; quote a word with blanks.\n"
    "  NAME RATE FRAME...       the name the engine loads it by, frames per second, the frames' texture files\n";

namespace {

std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

// Reads the bytes through the reader; false when it refuses them.
template <typename Read>
bool FromMemory(const std::string& bytes, Read read) {
    // The stream is made over the bytes of the caller's string and is released before returning,
    // so read must not keep a reference to it. Failing to get a stream counts as a refusal.
    IInStream* const stream = CreateMemInStream(bytes.data(), static_cast<std::uint32_t>(bytes.size()), false);
    const bool done = stream && read(*stream);
    if (stream) stream->Release();
    return done;
}

// The type tag decides which derived class the parameter is cast to, so it must be read first. A
// texture is described by its file name and keeps an empty value; other types are copied as raw
// bytes of the size the parameter reports.
MaterialParamDesc ParamOf(const CMaterialParam& param) {
    MaterialParamDesc desc;
    desc.type = param.GetType();
    desc.name = param.GetName();
    if (desc.type == matparam::TEXTURE) {
        desc.texture = static_cast<const CMaterialTextureParam&>(param).GetFileName();
        return desc;
    }
    const auto& value = static_cast<const CMaterialValueParam&>(param);
    const auto* const bytes = static_cast<const std::uint8_t*>(value.Value());
    desc.value.assign(bytes, bytes + value.GetValueSize());
    return desc;
}

// ListShaderEntry is handed a name, data and a size but no context of the caller's, so its lines
// travel through this shared list.
std::vector<std::string>& ShaderEntries() {
    static std::vector<std::string> entries;
    return entries;
}

bool ListShaderEntry(const char* name, const void*, std::uint32_t size) {
    ShaderEntries().push_back("shader " + Quoted(name) + " " + std::to_string(size) + "\n");
    return true;
}

bool DescribeMaterialLib(const std::string& bytes, std::string& text, std::string& error) {
    CMaterialLib lib;
    const char* why = nullptr;
    if (!FromMemory(bytes, [&](IInStream& stream) { return lib.Read(stream, &why); })) {
        error = std::string("the engine refuses the material library: ") + (why ? why : "unknown");
        return false;
    }
    CMaterialCheck check;
    for (std::uint32_t i = 0; i < lib.GetMaterialCount(); ++i) {
        const MaterialLibRecord& record = *lib.GetMaterial(i);
        CMaterial material;
        // The same checker serves all materials of the library. Its readiness is asked inside the
        // loop, so a library holding just animations can be described without it.
        if (!check.Ready() || !material.ReadFromLibrary(record, check)) {
            error = std::string("the engine cannot build the material ") + record.name;
            return false;
        }
        text += "material " + Quoted(record.name) + "\n" + DescribeMaterial(material, record.effectName);
    }
    for (std::uint32_t i = 0; i < lib.GetTextureAnimCount(); ++i) {
        const TextureAnimLibRecord& record = *lib.GetTextureAnim(i);
        // Name, rate and frames come in the order of the list format, after the word "anim".
        text += "anim " + Quoted(record.name) + " " + std::to_string(record.frameRate);
        for (std::uint32_t j = 0; j < record.frameCount; ++j) text += " " + Quoted(record.frames[j]);
        text += "\n";
    }
    return true;
}

}  // namespace

bool lib_ReadMaterialInput(const std::string& bytes, MaterialDesc& out, std::string& error) {
    std::uint32_t magic = 0;
    // Fewer than four bytes leave magic at 0, so a very short input is treated as source text.
    // memcpy avoids reading an integer through a char pointer that may not be aligned.
    if (bytes.size() >= 4) std::memcpy(&magic, bytes.data(), 4);
    if (magic != kMaterialWriterMagic) return CompileMaterialSource(bytes, out, error);
    CMaterialCheck check;
    CMaterial material;
    if (!check.Ready() || !FromMemory(bytes, [&](IInStream& stream) { return material.Read(stream, check); })) {
        error = "not a material file the engine reads";
        return false;
    }
    // Starts from an empty description, so nothing the caller had in out mixes with the parameters
    // added below. The effect name is asked of the checker, which took part in the read, and so
    // must come after it.
    out = MaterialDesc();
    out.effect = check.EffectName();
    for (std::uint32_t i = 0; i < material.GetParamCount(); ++i) out.params.push_back(ParamOf(*material.GetParam(i)));
    return true;
}

bool lib_ReadTextureAnimList(const std::string& text, std::vector<MaterialLibAnim>& out, std::string& error) {
    CSourceWords words;
    // Parses one line. "torch 10 a.dds b.dds" gives the name torch, the rate 10 and two frames.
    // The animation is added to out only when it is complete, and entries already in out stay, so
    // several lists can be read into one vector.
    const auto command = [&]() -> bool {
        MaterialLibAnim anim;
        if (!words.Word(anim.name) || !words.Integer(anim.frameRate)) return false;
        if (anim.name.empty()) return words.Fail("an animation needs a name");
        while (words.More()) {
            std::string frame;
            if (!words.Word(frame)) return false;
            anim.frames.push_back(frame);
        }
        if (anim.frames.empty()) return words.Fail("the animation '" + anim.name + "' has no frames");
        out.push_back(std::move(anim));
        return true;
    };
    return source_CompileLines(text, words, command, error);
}

bool lib_DescribeLibrary(const std::string& bytes, std::string& text, std::string& error) {
    std::uint32_t magic = 0;
    if (bytes.size() >= 4) std::memcpy(&magic, bytes.data(), 4);
    if (magic == kMaterialLibMagic) return DescribeMaterialLib(bytes, text, error);
    if (magic != kShaderLibMagic) {
        error = "neither a material nor a shader library";
        return false;
    }
    // The list is static and would otherwise still hold the entries of an earlier call.
    ShaderEntries().clear();
    const std::uint32_t handed = [&] {
        std::uint32_t count = 0;
        // The result of FromMemory is not needed: if no stream could be made, count stays 0 and
        // the comparison with the declared number decides.
        FromMemory(bytes, [&](IInStream& stream) {
            count = CShaderLibMgr::Instance().ReadLibrary(stream, "library", ListShaderEntry);
            return true;
        });
        return count;
    }();
    std::uint32_t declared = 0;
    // The declared count is the four bytes at offset 8, hence the need for 12 bytes. If it says 5
    // and the reader hands over 3, the call fails, but the lines of those 3 are already in text.
    if (bytes.size() >= 12) std::memcpy(&declared, bytes.data() + 8, 4);
    for (const std::string& line : ShaderEntries()) text += line;
    if (handed != declared) {
        error = "the engine reads " + std::to_string(handed) + " of the " + std::to_string(declared) +
                " entries of the shader library";
        return false;
    }
    return true;
}

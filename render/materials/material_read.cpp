// Reading a material from a "QVMI" file or from a library record.
#include <cstring>
#include <new>
#include <vector>

#include "core/base/le_fields.h"
#include "core/errors/error_report.h"
#include "core/memory/mem.h"
#include "render/effects/shader_mgr.h"
#include "render/libraries/material_lib.h"
#include "render/materials/material.h"

namespace {

// What the first pass learns of one parameter.
struct ParamShape {
    std::uint32_t type = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t textureNameLength = 0;
};

// Room for a definition: the type, the name rounded down to 4 and 4 more,
// which always holds the terminator.
constexpr std::uint32_t DefinitionBytes(std::uint32_t nameLength) { return 4 + (nameLength & ~3u) + 4; }
constexpr std::uint32_t TextureNameBytes(std::uint32_t length) { return (length & ~3u) + 4; }

std::uint32_t RecordBytes(std::uint32_t type) {
    return type == matparam::TEXTURE ? CMaterialTextureParam::Size()
                                     : CMaterialValueParam::SizeFor(matparam::ValueSize(type));
}

std::uint32_t AreaBytes(const ParamShape& shape) {
    const std::uint32_t value = shape.type == matparam::TEXTURE ? TextureNameBytes(shape.textureNameLength)
                                                                : RoundUpTo(matparam::ValueSize(shape.type), 4);
    return DefinitionBytes(shape.nameLength) + value;
}

bool FitsTheBlock(std::uint64_t bytes) {
    if (bytes <= kMaxMaterialBlockBytes) return true;
    sys_DebugPrint("Error: A material needs %llu bytes; its block holds at most %u.\n",
                   static_cast<unsigned long long>(bytes), kMaxMaterialBlockBytes);
    return false;
}

bool FitsTheCount(std::uint32_t count) {
    if (count <= kMaxMaterialParams) return true;
    sys_DebugPrint("Error: A material has %u parameters; at most %u are allowed.\n", count, kMaxMaterialParams);
    return false;
}

// Reads and drops bytes through a small scratch buffer.
bool Skip(IInStream& stream, std::uint32_t length) {
    std::uint8_t scratch[256];
    while (length > 0) {
        const std::uint32_t step = length < sizeof(scratch) ? length : static_cast<std::uint32_t>(sizeof(scratch));
        if (stream.Read(scratch, step) != QV_OK) return false;
        length -= step;
    }
    return true;
}

bool FirstPass(IInStream& stream, std::uint32_t count, std::vector<ParamShape>& shapes) {
    CLEFieldReader fields(stream);
    for (std::uint32_t i = 0; i < count; ++i) {
        ParamShape shape;
        shape.type = fields.U32();
        if (!matparam::IsKnown(shape.type)) return false;  // a cut file reads type 0
        shape.nameLength = fields.U16();
        if (fields.Failed() || !Skip(stream, shape.nameLength)) return false;
        if (shape.type == matparam::TEXTURE) {
            shape.textureNameLength = fields.U16();
            if (fields.Failed() || !Skip(stream, shape.textureNameLength)) return false;
        } else if (!Skip(stream, matparam::ValueSize(shape.type))) {
            return false;
        }
        shapes.push_back(shape);
    }
    return !fields.Failed() && !stream.ErrorStatus();
}

}  // namespace

bool CMaterial::AllocateBlock(std::uint32_t size) {
    block_ = static_cast<std::uint8_t*>(mem_Alloc(size));
    if (!block_) return false;
    std::memset(block_, 0, size);
    blockSize_ = static_cast<std::uint16_t>(size);
    return true;
}

void CMaterial::Finish(CEffect* effect) {
    ownEffect_ = effect;
    currentEffect_ = effect;
    ResolveSlots();
    CountInstanceParams();
}

bool CMaterial::Read(IInStream& stream, IEffectLoader& shaders) {
    Clear();
    CLEFieldReader fields(stream);
    const std::uint32_t magic = fields.U32();
    const std::uint32_t version = fields.U32();
    if (fields.Failed() || magic != kMaterialFileMagic || version != kMaterialFileVersion) return false;
    char effectName[kMaterialEffectNameChars + 1] = {};
    if (stream.ReadString(effectName, sizeof(effectName)) != QV_OK || stream.ErrorStatus()) return false;
    CEffect* const effect = shaders.LoadEffect(effectName);
    if (!effect) return false;

    const std::uint32_t count = fields.U32();
    if (fields.Failed() || !FitsTheCount(count) || !stream.CanSeek()) return false;
    const std::uint64_t start = stream.GetPos();
    std::vector<ParamShape> shapes;
    if (!FirstPass(stream, count, shapes)) return false;
    std::uint64_t records = 0, area = 0;
    for (const ParamShape& shape : shapes) {
        records += RecordBytes(shape.type);
        area += AreaBytes(shape);
    }
    const std::uint64_t pointers = std::uint64_t{count} * sizeof(CMaterialParam*);
    if (!FitsTheBlock(pointers + records + area) || !AllocateBlock(static_cast<std::uint32_t>(pointers + records + area))) {
        return false;
    }

    if (stream.SeekTo(start) != QV_OK) {
        Clear();
        return false;
    }
    std::uint8_t* record = block_ + pointers;
    std::uint8_t* names = block_ + pointers + records;
    for (const ParamShape& shape : shapes) {
        const std::uint32_t type = fields.U32();
        const std::uint16_t nameLength = fields.U16();
        // The second pass must find what the first one did.
        if (fields.Failed() || type != shape.type || nameLength != shape.nameLength) break;
        std::uint8_t* const definition = names;
        std::memcpy(definition, &type, sizeof(type));
        if (nameLength && stream.Read(definition + 4, nameLength) != QV_OK) break;
        definition[4 + nameLength] = 0;
        names += DefinitionBytes(nameLength);
        CMaterialParam* made = nullptr;
        if (type == matparam::TEXTURE) {
            const std::uint16_t length = fields.U16();
            if (fields.Failed() || length != shape.textureNameLength) break;
            char* const fileName = reinterpret_cast<char*>(names);
            if (length && stream.Read(fileName, length) != QV_OK) break;
            fileName[length] = 0;
            names += TextureNameBytes(length);
            made = ::new (record) CMaterialTextureParam(definition, fileName);
        } else {
            const std::uint32_t size = matparam::ValueSize(type);
            if (stream.Read(names, size) != QV_OK) break;
            made = ::new (record) CMaterialValueParam(definition, size, names);
            names += RoundUpTo(size, 4);
        }
        record += made->RecordSize();
        Params()[paramCount_++] = made;
        made->Reset();
    }
    if (paramCount_ != count || stream.ErrorStatus()) {
        Clear();
        return false;
    }
    Finish(effect);
    return true;
}

bool CMaterial::ReadFromLibrary(const MaterialLibRecord& library, IEffectLoader& shaders) {
    Clear();
    CEffect* const effect = shaders.LoadEffect(library.effectName);
    if (!effect || !FitsTheCount(library.paramCount) || (library.paramCount && !library.params)) return false;
    std::uint64_t size = std::uint64_t{library.paramCount} * sizeof(CMaterialParam*);
    for (std::uint32_t i = 0; i < library.paramCount; ++i) {
        const MaterialLibParam& param = library.params[i];
        if (!param.definition) return false;
        std::uint32_t type;
        std::memcpy(&type, param.definition, sizeof(type));
        if (!matparam::IsKnown(type)) return false;
        if (matparam::ValueSize(type) > 4 && !param.data) return false;
        size += RecordBytes(type);
    }
    if (!FitsTheBlock(size) || !AllocateBlock(static_cast<std::uint32_t>(size))) return false;
    std::uint8_t* record = block_ + std::uint64_t{library.paramCount} * sizeof(CMaterialParam*);
    for (std::uint32_t i = 0; i < library.paramCount; ++i) {
        const MaterialLibParam& param = library.params[i];
        std::uint32_t type;
        std::memcpy(&type, param.definition, sizeof(type));
        CMaterialParam* made = nullptr;
        if (type == matparam::TEXTURE) {
            made = ::new (record) CMaterialTextureParam(param.definition, static_cast<const char*>(param.data));
        } else {
            // Ints, floats and bools keep their default in the reference itself.
            const void* const value = matparam::ValueSize(type) == 4 ? &param.value : param.data;
            made = ::new (record) CMaterialValueParam(param.definition, matparam::ValueSize(type), value);
        }
        record += made->RecordSize();
        Params()[paramCount_++] = made;
        made->Reset();
    }
    Finish(effect);
    return true;
}

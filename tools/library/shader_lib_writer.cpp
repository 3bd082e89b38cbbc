/*
 * Writes a shader library as three header words followed by the entries, each being a name size, a
 * data size, the name bytes and the data bytes without padding.
 */
#include "tools/library/shader_lib_writer.h"

#include "tools/common/le_bytes.h"

std::vector<std::uint8_t> WriteShaderLib(const ShaderLibDesc& library) {
    std::vector<std::uint8_t> out;
    tool_AppendU32(out, library.magic);
    tool_AppendU32(out, library.version);
    tool_AppendU32(out, library.count.value_or(static_cast<std::uint32_t>(library.entries.size())));
    for (const ShaderLibEntry& entry : library.entries) {
        // The terminator counts towards the size: "fx" gives 3 with it and 2 without.
        const auto nameBytes = static_cast<std::uint32_t>(entry.name.size() + (entry.terminated ? 1 : 0));
        tool_AppendU32(out, entry.nameSize.value_or(nameBytes));
        tool_AppendU32(out, entry.dataSize.value_or(static_cast<std::uint32_t>(entry.data.size())));
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        if (entry.terminated) out.push_back(0);
        out.insert(out.end(), entry.data.begin(), entry.data.end());
    }
    return out;
}

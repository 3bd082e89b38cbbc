/*
 * Reads vertex declarations and works out how many bytes one vertex needs. ReadDeclaration fills
 * the caller's fixed buffer and hands it to CheckDeclaration, which finds the end through
 * CountDeclElements and measures what comes before it.
 */
#include "render/mesh/vertex_decl.h"

#include "core/base/le_fields.h"
#include "platform/gfx/gfx_device.h"

std::uint32_t CountDeclElements(const gfx::VertexElement* elements, std::uint32_t capacity) {
    for (std::uint32_t i = 0; i < capacity; ++i) {
        if (gfx::IsDeclEnd(elements[i])) return i + 1;
    }
    return 0;
}

const char* ReadDeclaration(CLEFieldReader& reader, gfx::VertexElement (&elements)[kMaxDeclElements],
                            std::uint32_t* count, std::uint32_t* vertexBytes) {
    *count = 0;
    const std::uint32_t size = reader.U32();
    if (reader.Failed()) return "declaration size cut short";
    if (size == 0 || size % kDeclElementBytes != 0) return "declaration size not a whole number of elements";
    // This limit has to hold before the loop, which writes one buffer element for each 8-byte step
    // of the size.
    if (size > kMaxDeclBytes) return "declaration of more than 64 elements";
    const std::uint32_t read = size / kDeclElementBytes;
    for (std::uint32_t i = 0; i < read; ++i) {
        gfx::VertexElement& element = elements[i];
        element.stream = reader.U16();
        element.offset = reader.U16();
        element.type = reader.U8();
        element.method = reader.U8();
        element.usage = reader.U8();
        element.usageIndex = reader.U8();
    }
    if (reader.Failed()) return "declaration elements cut short";
    *count = read;
    // An end element may also come earlier; CheckDeclaration then measures up to the first one,
    // while *count keeps the number read.
    if (!gfx::IsDeclEnd(elements[read - 1])) return "declaration without its end element";
    return CheckDeclaration(elements, read, vertexBytes);
}

const char* CheckDeclaration(const gfx::VertexElement* elements, std::uint32_t count, std::uint32_t* vertexBytes) {
    std::uint32_t bytes = 0;
    const std::uint32_t used = CountDeclElements(elements, count);
    if (used == 0) return "declaration without its end element";
    for (std::uint32_t i = 0; i + 1 < used; ++i) {
        const gfx::VertexElement& element = elements[i];
        if (element.stream != 0) return "declaration element on a stream other than 0";
        const std::uint32_t size = gfx::DeclTypeSize(element.type);
        if (size == 0) return "declaration element of an unknown type";
        // The size is the furthest end, not a sum, so gaps count: 12 bytes at offset 0 and 4 bytes
        // at offset 20 give 24.
        if (element.offset + size > bytes) bytes = element.offset + size;
    }
    *vertexBytes = bytes;
    return nullptr;
}

// Vertex declarations as render blocks read them: up to 64 elements, the
// end element included, all on stream 0 (a block has one vertex buffer).
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_records.h"
#include "render/mesh/mesh_format.h"

class CLEFieldReader;

// Elements up to and including the first end element; 0 when there is none
// within `capacity`.
std::uint32_t CountDeclElements(const gfx::VertexElement* elements, std::uint32_t capacity);

// One declaration record ({u32 size, elements}) into the buffer, checked
// with CheckDeclaration. Null when it passes, else the failed check; *count
// is the elements read.
const char* ReadDeclaration(CLEFieldReader& reader, gfx::VertexElement (&elements)[kMaxDeclElements],
                            std::uint32_t* count, std::uint32_t* vertexBytes);

// Null when the elements before the end can be drawn from one stream-0
// vertex of *vertexBytes bytes.
const char* CheckDeclaration(const gfx::VertexElement* elements, std::uint32_t count, std::uint32_t* vertexBytes);

/*
 * Shares device declarations between equal element lists. FindOrCreate picks a bucket with
 * MakeKey, compares the lists in it, and goes to the device only on a miss. The entries belong to
 * one device at a time.
 */
#include "render/mesh/vertex_decl_cache.h"

#include "render/mesh/mesh_format.h"
#include "render/mesh/vertex_decl.h"

namespace {

bool SameElement(const gfx::VertexElement& a, const gfx::VertexElement& b) {
    return a.stream == b.stream && a.offset == b.offset && a.type == b.type && a.usage == b.usage &&
           a.usageIndex == b.usageIndex;
}

}  // namespace

VertexDeclCache& VertexDeclCache::Instance() {
    static VertexDeclCache cache;
    return cache;
}

// Different lists can share a key, so it only narrows the search. Usages 0 and 3 at offsets 0 and
// 12 on stream 0 give 3 + (9 << 12) = 36867. The loop stops only at an end element.
std::uint32_t VertexDeclCache::MakeKey(const gfx::VertexElement* elements) {
    std::uint32_t stream = 0, offset = 0, usageBits = 0;
    for (const gfx::VertexElement* element = elements; !gfx::IsDeclEnd(*element); ++element) {
        if (element->stream > stream) stream = element->stream;
        if (element->offset > offset) offset = element->offset;
        usageBits |= 1u << (element->usage & 31);
    }
    return offset / 4 + ((usageBits | stream << 16) << 12);
}

gfx::IVertexDeclaration* VertexDeclCache::FindOrCreate(gfx::IDevice& device, const gfx::VertexElement* elements) {
    const std::uint32_t count = CountDeclElements(elements, kMaxDeclElements);
    // This also guarantees the end element that MakeKey's unbounded loop relies on.
    if (count == 0) return nullptr;
    if (device_ != &device) {
        Clear();
        // Set after Clear, which resets device_ to null.
        device_ = &device;
    }
    std::vector<Entry>& list = entries_[MakeKey(elements)];
    for (const Entry& entry : list) {
        if (entry.elements.size() != count) continue;
        bool same = true;
        for (std::uint32_t i = 0; same && i < count; ++i) same = SameElement(entry.elements[i], elements[i]);
        if (same) return entry.declaration.Get();
    }
    gfx::IVertexDeclaration* made = nullptr;
    // A failure is not stored, so the next call with this list tries the device again.
    if (gfx::Failed(device.CreateVertexDeclaration(elements, &made)) || !made) return nullptr;
    list.push_back(Entry{std::vector<gfx::VertexElement>(elements, elements + count), QVRef<gfx::IVertexDeclaration>::Adopt(made)});
    return made;
}

void VertexDeclCache::Clear() {
    entries_.clear();
    device_ = nullptr;
}

std::uint32_t VertexDeclCache::Count() const {
    std::uint32_t count = 0;
    for (const auto& [key, list] : entries_) count += static_cast<std::uint32_t>(list.size());
    return count;
}

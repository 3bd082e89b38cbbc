// The vertex declarations every render block shares: one device declaration
// per distinct element list (the method byte does not count), held by the
// cache until the renderer shuts down. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/memory/owned.h"
#include "platform/gfx/gfx_device.h"

class VertexDeclCache {
public:
    static VertexDeclCache& Instance();

    // Over the elements before the end: the largest offset / 4, plus the
    // usage bits (1 << usage) and the largest stream << 16, shifted by 12.
    static std::uint32_t MakeKey(const gfx::VertexElement* elements);

    // The cache's declaration of the list on this device (borrowed: holders
    // take a reference of their own); null when the device cannot make it.
    // A list for another device than the cache's empties the cache first.
    gfx::IVertexDeclaration* FindOrCreate(gfx::IDevice& device, const gfx::VertexElement* elements);

    // Drops the cache's references (renderer shutdown).
    void Clear();
    std::uint32_t Count() const;

private:
    struct Entry {
        std::vector<gfx::VertexElement> elements;  // the end element included
        QVRef<gfx::IVertexDeclaration> declaration;
    };

    std::map<std::uint32_t, std::vector<Entry>> entries_;
    gfx::IDevice* device_ = nullptr;
};

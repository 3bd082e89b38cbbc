/*
 * Turns the game's vertex element lists into device vertex declarations and shares equal ones.
 * FindOrCreate looks through the declarations it holds and, only on a miss, checks the limits,
 * builds a CVertexDecl and has the device make its declaration. A CVertexDecl keeps the game's own
 * elements; its strides and the offsets in DeviceElements both come from r_GameElementSize, so the
 * two must keep using the same sizes. The manager owns the objects, and the references it hands
 * out only count users.
 */
#include "render/custom/vertex_decl_mgr.h"

#include <cstring>

#include "render/device/d3d_device.h"

// An unknown type becomes DECLTYPE_UNUSED here and has size 0 in r_GameElementSize, so it does not
// move the elements after it. A new type needs a case in both switches.
gfx::DeclType r_DeclTypeOf(std::uint32_t gameType) {
    switch (gameType) {
        case QVVERTEX_FLOAT1: return gfx::DECLTYPE_FLOAT1;
        case QVVERTEX_FLOAT2: return gfx::DECLTYPE_FLOAT2;
        case QVVERTEX_FLOAT3: return gfx::DECLTYPE_FLOAT3;
        case QVVERTEX_FLOAT4: return gfx::DECLTYPE_FLOAT4;
        case QVVERTEX_COLOR: return gfx::DECLTYPE_D3DCOLOR;
        default: return gfx::DECLTYPE_UNUSED;
    }
}

gfx::DeclUsage r_DeclUsageOf(std::uint32_t gameUsage) {
    switch (gameUsage) {
        case QVUSAGE_POSITION: return gfx::DECLUSAGE_POSITION;
        case QVUSAGE_NORMAL: return gfx::DECLUSAGE_NORMAL;
        case QVUSAGE_TANGENT: return gfx::DECLUSAGE_TANGENT;
        case QVUSAGE_BINORMAL: return gfx::DECLUSAGE_BINORMAL;
        case QVUSAGE_COLOR: return gfx::DECLUSAGE_COLOR;
        case QVUSAGE_BLENDWEIGHT: return gfx::DECLUSAGE_BLENDWEIGHT;
        // Texture coordinates have no case of their own, so they and unknown usages both end here.
        default: return gfx::DECLUSAGE_TEXCOORD;
    }
}

std::uint32_t r_GameElementSize(std::uint32_t gameType) {
    switch (gameType) {
        case QVVERTEX_FLOAT1: return 4;
        case QVVERTEX_FLOAT2: return 8;
        case QVVERTEX_FLOAT3: return 12;
        case QVVERTEX_FLOAT4: return 16;
        case QVVERTEX_COLOR: return 4;
        default: return 0;
    }
}

// Each stream must be below kGameVertexStreams, because it indexes strides_ directly; FindOrCreate
// checks this first. FLOAT3 and COLOR in stream 0 with FLOAT2 in stream 1 give strides 16 and 8
// and a highest stream of 1.
CVertexDecl::CVertexDecl(const QVVertexElement* elements, std::uint32_t count) : elements_(elements, elements + count) {
    for (const QVVertexElement& element : elements_) {
        strides_[element.stream] += r_GameElementSize(element.type);
        if (element.stream > highestStream_) highestStream_ = element.stream;
    }
}

std::uint32_t CVertexDecl::GetStride(std::uint32_t stream) const {
    return stream <= highestStream_ ? strides_[stream] : 0;
}

// Compares bytes, so the same elements in another order are a different declaration. The count
// test keeps memcmp away from the null pointers an empty list may have.
bool CVertexDecl::Matches(const QVVertexElement* elements, std::uint32_t count) const {
    return count == elements_.size() &&
           (count == 0 || std::memcmp(elements, elements_.data(), count * sizeof(QVVertexElement)) == 0);
}

std::vector<gfx::VertexElement> CVertexDecl::DeviceElements() const {
    std::vector<gfx::VertexElement> out;
    out.reserve(elements_.size() + 1);
    // A running offset per stream, so elements of the two streams may be interleaved in the list
    // without disturbing each other.
    std::uint32_t offsets[kGameVertexStreams] = {};
    for (const QVVertexElement& element : elements_) {
        out.push_back(gfx::VertexElement{static_cast<std::uint16_t>(element.stream),
                                         static_cast<std::uint16_t>(offsets[element.stream]),
                                         r_DeclTypeOf(element.type), gfx::DECLMETHOD_DEFAULT,
                                         r_DeclUsageOf(element.usage), static_cast<std::uint8_t>(element.usageIndex)});
        offsets[element.stream] += r_GameElementSize(element.type);
    }
    out.push_back(gfx::DeclEnd());
    return out;
}

bool CVertexDecl::Create(gfx::IDevice& device) {
    const std::vector<gfx::VertexElement> elements = DeviceElements();
    gfx::IVertexDeclaration* made = nullptr;
    if (gfx::Failed(device.CreateVertexDeclaration(elements.data(), &made)) || !made) return false;
    declaration_ = QVRef<gfx::IVertexDeclaration>::Adopt(made);
    return true;
}

CVertexDeclMgr& CVertexDeclMgr::Instance() {
    static CVertexDeclMgr manager;
    return manager;
}

CVertexDeclMgr::CVertexDeclMgr() { decls_.reserve(32); }

CVertexDecl* CVertexDeclMgr::FindOrCreate(std::uint32_t count, const QVVertexElement* elements) {
    if (count > 0 && !elements) return nullptr;
    // The search comes before the limit and device checks, so a declaration that already exists is
    // found even while there is no device.
    for (const std::unique_ptr<CVertexDecl>& decl : decls_) {
        if (decl->Matches(elements, count)) {
            decl->AddRef();
            return decl.get();
        }
    }
    // At most 63 elements pass, which leaves room for the end marker within 64 entries.
    if (count >= kMaxGameVertexElements) return nullptr;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (elements[i].stream >= kGameVertexStreams) return nullptr;
    }
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    if (!device) return nullptr;
    auto decl = std::make_unique<CVertexDecl>(elements, count);
    if (!decl->Create(*device)) return nullptr;
    decl->AddRef();
    // Stored only after the device has made it, so a failed declaration is never found by a later
    // search. The vector holds pointers, so its growth does not move the objects callers point to.
    decls_.push_back(std::move(decl));
    return decls_.back().get();
}

// Destroys the declarations whatever their reference counts, so no handle may be used afterwards.
void CVertexDeclMgr::Term() { decls_.clear(); }

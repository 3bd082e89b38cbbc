#include "render/mesh/render_mesh_ref.h"

#include "core/base/le_fields.h"
#include "files/resources/resource_mgr.h"
#include "render/mesh/mesh_format.h"
#include "render/mesh/render_block.h"
#include "render/mesh/render_mesh.h"
#include "render/mesh/section_carver.h"

namespace {

constexpr const char* kWhat = "Render mesh reference";
// A reference keeps its slot count in 16 bits; a larger count from a file
// would make every instance allocate gigabytes of slots.
constexpr std::uint32_t kMaxRefMaterials = 0xFFFF;
constexpr const char* kTooManyMaterials = "more than 65535 material slots";

}  // namespace

bool RenderMeshRef::Read(IInStream& stream, CSectionCarver& allocation, gfx::IDevice& device) {
    Release();
    const auto refuse = [this](const char* check) {
        r_RefuseMeshRecord(kWhat, check);
        Release();
        return false;
    };
    CLEFieldReader reader(stream);
    const std::uint32_t kind = reader.U32();
    if (reader.Failed()) return refuse("kind cut short");
    if (kind == 0) {
        inline_ = allocation.Take<RenderBlock>(1);
        if (!inline_) return refuse("no room for the inline block");
        if (!inline_->ReadInline(stream, allocation, device)) {
            inline_ = nullptr;
            return false;
        }
        if (inline_->GetMaterialCount() > kMaxRefMaterials) return refuse(kTooManyMaterials);
        materialCount_ = inline_->GetMaterialCount();
        return true;
    }
    materialCount_ = reader.U32();
    const std::uint16_t length = reader.U16();
    if (reader.Failed()) return refuse("external mesh cut short");
    if (materialCount_ > kMaxRefMaterials) return refuse(kTooManyMaterials);
    if (length > kMaxMeshNameChars) return refuse("mesh name of more than 260 characters");
    char name[kMaxMeshNameChars + 1] = {};
    for (std::uint16_t i = 0; i < length; ++i) name[i] = static_cast<char>(reader.U8());
    blockIndex_ = reader.U32();
    if (reader.Failed()) return refuse("external mesh cut short");
    // The resource's data is taken for a mesh: any other type's would be
    // misread.
    if (!IsFileExtension(name, kMeshExtension)) return refuse("mesh name without the Mesh00p extension");
    mesh_ = GetResourceMgr().TouchResource(name);
    if (!mesh_) return refuse("the resource manager has no room for the mesh");
    return true;
}

RenderBlock* RenderMeshRef::Lock() {
    if (inline_) return inline_;
    if (!mesh_) return nullptr;
    const auto* const mesh = static_cast<const CRenderMesh*>(mesh_->GetData());
    if (!mesh) return nullptr;
    RenderBlock* const block = mesh->GetBlock(blockIndex_);
    if (!block) {
        mesh_->UnloadIfUnused();
        return nullptr;
    }
    ++locks_;
    return block;
}

void RenderMeshRef::Unlock() {
    if (!mesh_ || locks_ == 0) return;
    --locks_;
    mesh_->UnloadIfUnused();
}

void RenderMeshRef::Release() {
    while (locks_ != 0) Unlock();
    if (mesh_) mesh_->Release();
    mesh_ = nullptr;
    if (inline_) inline_->Release();
    inline_ = nullptr;
    blockIndex_ = materialCount_ = 0;
}

std::uint32_t RenderMeshRef::GetInlineSize() const {
    return inline_ ? inline_->GetVertexDataSize() + inline_->GetIndexDataSize() : 0;
}

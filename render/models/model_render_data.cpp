/*
 * Loads a model's mesh references into one allocation, checks them against the model, and builds
 * each instance's material slots from them. r_ReadModelRenderDataOf runs Load and then
 * CheckAgainst, and drops the data if either refuses. Instances keep plain pointers to references
 * 0 and 1, so the model's data has to outlive them.
 */
#include "render/models/model_render_data.h"

#include "core/base/le_fields.h"
#include "files/manager/file_mgr.h"
#include "files/streams/section_stream.h"
#include "objects/models/model.h"
#include "render/decals/model_decals.h"
#include "render/device/d3d_device.h"
#include "render/materials/material_mgr.h"
#include "render/mesh/mesh_format.h"
#include "render/mesh/render_block.h"
#include "render/mesh/render_piece.h"
#include "render/mesh/section_carver.h"

namespace {

constexpr const char* kWhat = "Model render data";
constexpr std::uint64_t kRegionAlignment = 16;
// A reference is at least its kind word.
constexpr std::uint64_t kMinRefBytes = 4;
// The allocation size is reported as 32 bits.
constexpr std::uint64_t kMaxAllocation = 0xFFFFFFFFu;

// Rounds up to a multiple of 16: 0 stays 0, 16 stays 16 and 17 becomes 32.
constexpr std::uint64_t RoundUpRegion(std::uint64_t bytes) { return (bytes + kRegionAlignment - 1) & ~(kRegionAlignment - 1); }

// Piece records carry node numbers without the model's node count, so they can be tested only once
// the model is at hand.
const char* CheckBones(const RenderBlock& block, std::uint32_t nodeCount) {
    for (std::uint32_t i = 0; i < block.GetPieceCount(); ++i) {
        const RenderPiece& piece = block.GetPieces()[i];
        for (std::uint32_t b = 0; b < piece.boneCount; ++b) {
            if (piece.boneNodes[b] >= nodeCount) return "bone node past the model's nodes";
        }
    }
    return nullptr;
}

// The pieces a LOD may name; external meshes are checked when drawn.
bool NamesPiece(const RenderMeshRef* ref, std::uint32_t index) {
    // A null reference passes as well, so the caller has to test for a missing mesh itself.
    const RenderBlock* const block = ref ? ref->GetInlineBlock() : nullptr;
    return !block || index < block->GetPieceCount();
}

}  // namespace

bool CModelRenderData::Load(IInStream& stream, gfx::IDevice& device) {
    // Loading into an object already in use first releases what it held.
    Destroy();
    const auto refuse = [this](const char* check) {
        r_RefuseMeshRecord(kWhat, check);
        Destroy();
        return false;
    };
    CSectionStream section(stream);
    CLEFieldReader fields(section);
    const std::uint32_t refCount = fields.U32();
    const std::uint32_t blockCount = fields.U32();
    const std::uint32_t pieceCount = fields.U32();
    if (fields.Failed()) return refuse("counts cut short");
    // The smallest size the counts allow is compared with the stream before anything is allocated,
    // so a short file with huge counts is refused early. The products are 64-bit to keep them from
    // wrapping.
    const std::uint64_t least = std::uint64_t{refCount} * kMinRefBytes +
                                std::uint64_t{blockCount} * kBlockRecordMinBytes +
                                std::uint64_t{pieceCount} * kPieceRecordMinBytes;
    if (!section.Require(least)) return refuse("counts the stream cannot hold");
    // Rounding the first region puts the block region at a multiple of 16 from the start of the
    // allocation.
    const std::uint64_t refBytes = RoundUpRegion(std::uint64_t{refCount} * sizeof(RenderMeshRef));
    const std::uint64_t blockBytes =
        std::uint64_t{blockCount} * sizeof(RenderBlock) + std::uint64_t{pieceCount} * sizeof(RenderPiece);
    if (refBytes + blockBytes > kMaxAllocation) return refuse("section too large");
    allocation_ = mem_Alloc(refBytes + blockBytes);
    if (!allocation_) return refuse("no memory for the section");
    allocationSize_ = static_cast<std::uint32_t>(refBytes + blockBytes);
    // Two carvers keep the references one contiguous array, while each Read takes inline blocks
    // and pieces from the second region in stream order.
    CSectionCarver refRoom(allocation_, refBytes);
    CSectionCarver blockRoom(static_cast<unsigned char*>(allocation_) + refBytes, blockBytes);
    refs_ = refRoom.Take<RenderMeshRef>(refCount);
    for (std::uint32_t i = 0; i < refCount; ++i) {
        // Raised before the read so that Destroy also releases the entry whose Read fails; later
        // entries are left alone.
        refCount_ = i + 1;
        if (!refs_[i].Read(section, blockRoom, device)) return refuse("mesh reference");
    }
    if (fields.Failed() || !section.Finished()) return refuse("section shorter than its counts");
    return true;
}

const char* CModelRenderData::CheckAgainst(const CModel& model) const {
    for (std::uint32_t i = 0; i < refCount_; ++i) {
        if (const RenderBlock* const block = refs_[i].GetInlineBlock()) {
            if (const char* const refused = CheckBones(*block, model.nodeCount)) return refused;
        }
    }
    // GetRef gives null when the model has too few references. A missing reference 0 is refused at
    // the first LOD index, but a missing shadow mesh is accepted.
    const RenderMeshRef* const mesh = GetRef(0);
    const RenderMeshRef* const shadow = GetRef(1);
    for (std::uint32_t p = 0; p < model.pieceCount; ++p) {
        const CModelPiece& piece = model.pieces[p];
        for (std::uint32_t l = 0; l < piece.lodCount; ++l) {
            const CPieceLOD& lod = piece.lods[l];
            for (std::uint32_t k = 0; k < lod.indexCount; ++k) {
                if (!mesh || !NamesPiece(mesh, lod.indices[k])) return "LOD index past the mesh's pieces";
                if (lod.castShadow && shadow && !NamesPiece(shadow, lod.indices[k])) {
                    return "shadow LOD index past the shadow mesh's pieces";
                }
            }
        }
    }
    return nullptr;
}

// The references live inside the allocation, so they are released before it is freed. Zeroing the
// count lets the destructor run after a refused Load without releasing them twice.
void CModelRenderData::Destroy() {
    for (std::uint32_t i = 0; i < refCount_; ++i) refs_[i].Release();
    mem_Free(allocation_);
    allocation_ = nullptr;
    allocationSize_ = 0;
    refs_ = nullptr;
    refCount_ = 0;
}

std::uint32_t CModelRenderData::GetMemorySize() const {
    std::uint32_t size = allocationSize_;
    for (std::uint32_t i = 0; i < refCount_; ++i) size += refs_[i].GetInlineSize();
    return size;
}

// Both slot arrays share one allocation: 3 mesh materials and 2 shadow materials take room for
// five pointers. If the memory or a slot array cannot be had, the object still exists but both
// mesh pointers stay null.
CModelInstanceRenderData::CModelInstanceRenderData(const CModelRenderData& data) {
    RenderMeshRef* const mesh = data.GetRef(0);
    RenderMeshRef* const shadow = data.GetRef(1);
    const std::uint64_t normalCount = mesh ? mesh->GetMaterialCount() : 0;
    const std::uint64_t shadowCount = shadow ? shadow->GetMaterialCount() : 0;
    const std::uint64_t bytes = (normalCount + shadowCount) * sizeof(CMaterial*);
    allocation_ = mem_Alloc(bytes);
    if (!allocation_) return;
    CSectionCarver room(allocation_, bytes);
    if (!materials_.Init(room, static_cast<std::uint32_t>(normalCount)) ||
        !shadowMaterials_.Init(room, static_cast<std::uint32_t>(shadowCount))) {
        return;
    }
    mesh_ = mesh;
    shadowMesh_ = shadow;
    // A shadow mesh with one material loads only the first path, and slots past the second are not
    // filled here. A material that fails to load does not stop the other.
    for (std::uint32_t i = 0; i < 2 && i < shadowMaterials_.Count(); ++i) {
        char path[kMaxMeshNameChars + 1] = {};
        MakeEngineFilePath(0, kShadowVolumeMaterials[i], path, sizeof(path));
        CMaterial* material = nullptr;
        if (CMaterialMgr::Instance().LoadMaterial(path, &material)) shadowMaterials_.Adopt(i, material);
    }
}

// The slot arrays lie in allocation_, so both give up their materials before that memory goes.
CModelInstanceRenderData::~CModelInstanceRenderData() {
    RemoveAllModelDecals(decals_);
    materials_.Release();
    shadowMaterials_.Release();
    mem_Free(allocation_);
}

QVOwned<IModelRenderData> r_ReadModelRenderDataOf(IInStream& stream, CModel& model) {
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    if (!device) {
        r_RefuseMeshRecord(kWhat, "no device");
        return nullptr;
    }
    QVOwned<CModelRenderData> data = qv_MakeOwned<CModelRenderData>();
    if (!data || !data->Load(stream, *device)) return nullptr;
    // On refusal the owning pointer destroys the data, which releases the references already
    // loaded.
    if (const char* const refused = data->CheckAgainst(model)) {
        r_RefuseMeshRecord(kWhat, refused);
        return nullptr;
    }
    return data;
}

QVOwned<IModelRenderInstance> r_MakeModelRenderInstance(CModel& model, CModelInstance&) {
    // The cast gives null both for a model without render data and for render data of another
    // type, so neither gets an instance object.
    const auto* const data = dynamic_cast<const CModelRenderData*>(model.renderData.get());
    if (!data) return nullptr;
    return qv_MakeOwned<CModelInstanceRenderData>(*data);
}

// Render meshes on the renderer's recording device: files and records from
// the mesh writer read from memory, the loader's counting allocator, and the
// device's live objects to show that a refusal leaves nothing behind.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "files/manager/file_mgr.h"
#include "files/resources/counting_allocator.h"
#include "files/resources/resource_mgr.h"
#include "files/streams/streams.h"
#include "render/mesh/render_mesh.h"
#include "render/mesh/render_mesh_ref.h"
#include "render/mesh/section_carver.h"
#include "render/mesh/vertex_decl_cache.h"
#include "render/support/renderer_fixture.h"
#include "support/print_capture.h"
#include "support/temp_folder.h"
#include "tools/mesh/mesh_writer.h"

namespace mesh_test {

inline constexpr std::uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u;

// Two 8 x 8 quads side by side, red at the left.
inline MeshBlockDesc TwoQuads() { return MeshTwoQuadBlock({0, 0, 8, 8, kRed}, {8, 0, 16, 8, kGreen}); }

inline MeshFileDesc MeshOf(std::vector<MeshBlockDesc> blocks) {
    MeshFileDesc mesh;
    mesh.blocks = std::move(blocks);
    return mesh;
}

// Lines that start with the prefix.
inline std::uint32_t Count(const std::vector<std::string>& lines, const std::string& prefix) {
    std::uint32_t count = 0;
    for (const std::string& line : lines) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

// Reads through a stream over the bytes; the stream is released after.
template <class Reader>
bool ReadFrom(const std::vector<std::uint8_t>& bytes, Reader&& read) {
    IInStream* const stream = CreateMemInStream(bytes.data(), static_cast<std::uint32_t>(bytes.size()), false);
    if (!stream) return false;
    const bool result = read(*stream);
    stream->Release();
    return result;
}

class Meshes : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        ASSERT_TRUE(Start(render_test::Mode(640, 480)));
        allocator_ = CCountingAllocator::Create();
        ASSERT_NE(allocator_, nullptr);
        ClearCalls();
    }
    void TearDown() override {
        if (allocator_) {
            EXPECT_EQ(allocator_->GetTotal(), 0u) << "the loader's allocator still holds blocks";
            allocator_->Release();
        }
        Renderer::TearDown();
    }

    gfx::IDevice& Device() const { return *r_GetDevice().GetDevice(); }
    std::vector<std::string> Live() const { return gfx::recording::LiveObjects(r_GetDevice().GetDevice()); }
    // Live device objects other than the cache's declarations.
    std::vector<std::string> LiveBuffers() const { return render_test::LiveBuffers(); }

    bool Load(CRenderMesh& mesh, const std::vector<std::uint8_t>& bytes) {
        return ReadFrom(bytes, [&](IInStream& stream) { return mesh.Load(stream, *allocator_); });
    }
    // Load and CreateBuffers, as the resource type runs them.
    bool LoadAndCreate(CRenderMesh& mesh, const MeshFileDesc& file) {
        return Load(mesh, WriteMeshFile(file)) && mesh.CreateBuffers(Device());
    }
    bool DebugSaid(const std::string& text) const { return prints_.Contains(text); }

    CCountingAllocator* allocator_ = nullptr;
    PrintCapture prints_;
};

}  // namespace mesh_test

namespace mesh_test {

// A content folder of mesh files behind the file manager, and the resource
// manager started again over it with the loader's counting allocator as its
// load context (its loader thread running when asked).
class MeshContent {
public:
    explicit MeshContent(bool background) : allocator_(CCountingAllocator::Create()) {
        folder_.MakeFolder("meshes");
        tree_ = GetFileMgr().AddTree(folder_.Disk().c_str()) != nullptr;
        GetResourceMgr().Term();
        GetResourceMgr().Init(background);
        GetResourceMgr().SetLoadContext(allocator_);
    }
    ~MeshContent() {
        GetResourceMgr().Term();
        GetFileMgr().Term();
        if (allocator_) allocator_->Release();
    }
    MeshContent(const MeshContent&) = delete;
    MeshContent& operator=(const MeshContent&) = delete;

    bool Ready() const { return tree_ && allocator_; }
    std::uint32_t AllocatorTotal() const { return allocator_ ? allocator_->GetTotal() : 0; }

    // Writes meshes/<name>.Mesh00p; its resource name.
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        folder_.WriteFile("meshes/" + name + ".Mesh00p", std::string(bytes.begin(), bytes.end()));
        return "meshes\\" + name + ".Mesh00p";
    }

    // Reads an external reference to the resource's block and adds a load.
    bool Refer(RenderMeshRef& ref, const std::string& name, std::uint32_t blockIndex, gfx::IDevice& device) {
        MeshRefDesc desc;
        desc.external = true;
        desc.name = name;
        desc.blockIndex = blockIndex;
        CSectionCarver none;
        const bool read = ReadFrom(WriteMeshRef(desc), [&](IInStream& stream) { return ref.Read(stream, none, device); });
        return read && GetResourceMgr().LoadResource(ref.GetMeshResource());
    }

    // Waits (bounded) for the loader, then finalises on this thread.
    static bool FinishLoads() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (GetResourceMgr().GetPendingCount() > 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        GetResourceMgr().FinalizeLoads();
        return GetResourceMgr().GetPendingCount() == 0;
    }

    // Ends the reference's load, then the reference.
    static void Drop(RenderMeshRef& ref) {
        if (ref.GetMeshResource()) GetResourceMgr().UnloadResource(ref.GetMeshResource());
        ref.Release();
    }

private:
    TempFolder folder_;
    CCountingAllocator* allocator_;
    bool tree_ = false;
};

}  // namespace mesh_test

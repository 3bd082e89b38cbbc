// Render meshes on the renderer's recording device: files and records from
// the mesh writer read from memory, the loader's counting allocator, and the
// device's live objects to show that a refusal leaves nothing behind.
#pragma once

#include <string>
#include <vector>

#include "files/resources/counting_allocator.h"
#include "files/streams/streams.h"
#include "render/mesh/render_mesh.h"
#include "render/mesh/vertex_decl_cache.h"
#include "render/support/renderer_fixture.h"
#include "support/print_capture.h"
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
    std::vector<std::string> LiveBuffers() const {
        std::vector<std::string> buffers;
        for (const std::string& live : Live()) {
            if (live.find("Buffer") != std::string::npos) buffers.push_back(live);
        }
        return buffers;
    }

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

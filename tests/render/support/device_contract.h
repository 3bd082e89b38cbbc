// Rules every backend keeps: an invalid call returns INVALIDCALL and leaves
// the states, bindings and reference counts as they were.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/gfx_device.h"
#include "platform/gfx/gfx_state_store.h"

namespace gfx_test {

// What an invalid call could disturb, read back through the interface.
struct DeviceSnapshot {
    std::vector<std::uint32_t> values;
    bool operator==(const DeviceSnapshot&) const = default;
};

inline DeviceSnapshot TakeSnapshot(gfx::IDevice* device) {
    DeviceSnapshot snapshot;
    auto& v = snapshot.values;
    for (std::uint32_t state = 0; state < gfx::kRenderStateCount; ++state) {
        std::uint32_t value = 0xDEADu;
        v.push_back(device->GetRenderState(static_cast<gfx::RenderState>(state), &value));
        v.push_back(value);
    }
    for (std::uint32_t sampler = 0; sampler < gfx::kSamplerCount; ++sampler) {
        for (std::uint32_t state = 1; state < gfx::kSamplerStateCount; ++state) {
            std::uint32_t value = 0xDEADu;
            device->GetSamplerState(sampler, static_cast<gfx::SamplerState>(state), &value);
            v.push_back(value);
        }
        gfx::IBaseTexture* texture = nullptr;
        device->GetTexture(sampler, &texture);
        v.push_back(texture ? texture->AddRef() : 0);
        if (texture) {
            v.push_back(texture->Release());
            texture->Release();
        }
    }
    gfx::Viewport viewport{};
    device->GetViewport(&viewport);
    v.insert(v.end(), {viewport.x, viewport.y, viewport.width, viewport.height});
    gfx::Rect scissor{};
    device->GetScissorRect(&scissor);
    v.insert(v.end(), {static_cast<std::uint32_t>(scissor.left), static_cast<std::uint32_t>(scissor.top),
                       static_cast<std::uint32_t>(scissor.right), static_cast<std::uint32_t>(scissor.bottom)});
    gfx::IVertexBuffer* stream = nullptr;
    std::uint32_t offset = 0, stride = 0;
    device->GetStreamSource(0, &stream, &offset, &stride);
    v.insert(v.end(), {offset, stride, stream ? stream->AddRef() : 0});
    if (stream) {
        stream->Release();
        stream->Release();
    }
    return snapshot;
}

// Objects the cases work on, made once per backend and released after.
struct ContractObjects {
    gfx::ITexture* texture = nullptr;  // managed, 8 x 8, full chain
    gfx::IVertexBuffer* buffer = nullptr;  // managed, 64 bytes
    gfx::IIndexBuffer* indices = nullptr;  // managed, 32 bytes
};

struct InvalidCallCase {
    const char* name;
    gfx::Result (*call)(gfx::IDevice*, const ContractObjects&);
};

inline const std::vector<InvalidCallCase>& InvalidCallCases() {
    using namespace gfx;
    static const std::vector<InvalidCallCase> cases = {
        {"render state 1", [](IDevice* d, const ContractObjects&) { return d->SetRenderState(static_cast<RenderState>(1), 0); }},
        {"render state 300", [](IDevice* d, const ContractObjects&) { return d->SetRenderState(static_cast<RenderState>(300), 0); }},
        {"read render state 300", [](IDevice* d, const ContractObjects&) {
             std::uint32_t value;
             return d->GetRenderState(static_cast<RenderState>(300), &value);
         }},
        {"sampler 16", [](IDevice* d, const ContractObjects&) { return d->SetSamplerState(16, SAMP_MAGFILTER, TEXF_POINT); }},
        {"sampler state 0", [](IDevice* d, const ContractObjects&) { return d->SetSamplerState(0, static_cast<SamplerState>(0), 1); }},
        {"texture on stage 16", [](IDevice* d, const ContractObjects& o) { return d->SetTexture(16, o.texture); }},
        {"stream 16", [](IDevice* d, const ContractObjects& o) { return d->SetStreamSource(kMaxStreams, o.buffer, 0, 16); }},
        {"nested buffer lock", [](IDevice*, const ContractObjects& o) {
             void* data;
             if (o.buffer->Lock(0, 0, &data, 0) != OK) return OK;
             const Result nested = o.buffer->Lock(0, 16, &data, 0);
             return o.buffer->Unlock() == OK ? nested : OK;
         }},
        {"buffer unlock without a lock", [](IDevice*, const ContractObjects& o) { return o.indices->Unlock(); }},
        {"buffer unlock after a refused lock", [](IDevice*, const ContractObjects& o) {
             void* data;
             o.buffer->Lock(48, 17, &data, 0);
             return o.buffer->Unlock();
         }},
        {"nested texture lock", [](IDevice*, const ContractObjects& o) {
             LockedRect locked;
             if (o.texture->LockRect(1, &locked, nullptr, 0) != OK) return OK;
             const Result nested = o.texture->LockRect(1, &locked, nullptr, 0);
             return o.texture->UnlockRect(1) == OK ? nested : OK;
         }},
        {"texture unlock without a lock", [](IDevice*, const ContractObjects& o) { return o.texture->UnlockRect(0); }},
        {"texture level 9", [](IDevice*, const ContractObjects& o) {
             LockedRect locked;
             return o.texture->LockRect(9, &locked, nullptr, 0);
         }},
        {"surface of level 9", [](IDevice*, const ContractObjects& o) {
             ISurface* surface = nullptr;
             return o.texture->GetSurfaceLevel(9, &surface);
         }},
        {"surface unlock without a lock", [](IDevice*, const ContractObjects& o) {
             ISurface* surface = nullptr;
             if (o.texture->GetSurfaceLevel(0, &surface) != OK) return OK;
             const Result result = surface->UnlockRect();
             surface->Release();
             return result;
         }},
        {"levels beyond the chain", [](IDevice* d, const ContractObjects&) {
             ITexture* t = nullptr;
             return d->CreateTexture(8, 8, 5, 0, FMT_A8R8G8B8, POOL_MANAGED, &t);
         }},
        {"end scene outside a scene", [](IDevice* d, const ContractObjects&) { return d->EndScene(); }},
        {"draw outside a scene", [](IDevice* d, const ContractObjects&) { return d->DrawPrimitive(PT_TRIANGLELIST, 0, 1); }},
        {"nested scene", [](IDevice* d, const ContractObjects&) {
             if (d->BeginScene() != OK) return OK;
             const Result nested = d->BeginScene();
             return d->EndScene() == OK ? nested : OK;
         }},
        {"clear with rects but no count", [](IDevice* d, const ContractObjects&) {
             const Rect r{};
             return d->Clear(0, &r, clear::TARGET, 0, 1, 0);
         }},
        {"viewport beyond the target", [](IDevice* d, const ContractObjects&) {
             const Viewport v{60, 0, 8, 8, 0, 1};
             return d->SetViewport(&v);
         }},
        {"no render target", [](IDevice* d, const ContractObjects&) { return d->SetRenderTarget(0, nullptr); }},
        {"clip plane 6", [](IDevice* d, const ContractObjects&) {
             const float plane[4] = {1, 0, 0, 0};
             return d->SetClipPlane(kMaxClipPlanes, plane);
         }},
        {"declaration with a bad type", [](IDevice* d, const ContractObjects&) {
             const VertexElement elements[] = {{0, 0, 40, 0, DECLUSAGE_POSITION, 0}, DeclEnd()};
             IVertexDeclaration* declaration = nullptr;
             return d->CreateVertexDeclaration(elements, &declaration);
         }},
    };
    return cases;
}

// Runs every case on the device; each must be refused and change nothing
// the snapshot sees, the objects' counts included.
inline void ExpectInvalidCallsChangeNothing(gfx::IDevice* device) {
    using namespace gfx;
    ContractObjects objects;
    ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, &objects.texture), OK);
    ASSERT_EQ(device->CreateVertexBuffer(64, 0, 0, POOL_MANAGED, &objects.buffer), OK);
    ASSERT_EQ(device->CreateIndexBuffer(32, 0, FMT_INDEX16, POOL_MANAGED, &objects.indices), OK);
    ASSERT_EQ(device->SetTexture(2, objects.texture), OK);
    ASSERT_EQ(device->SetStreamSource(0, objects.buffer, 16, 16), OK);
    ASSERT_EQ(device->SetRenderState(RS_CULLMODE, CULL_NONE), OK);
    const DeviceSnapshot before = TakeSnapshot(device);
    for (const InvalidCallCase& c : InvalidCallCases()) {
        EXPECT_EQ(c.call(device, objects), ERR_INVALIDCALL) << c.name;
        EXPECT_TRUE(TakeSnapshot(device) == before) << c.name << " changed the device";
        EXPECT_EQ(objects.buffer->AddRef(), 3u) << c.name;  // ours, the stream's, this one
        objects.buffer->Release();
        EXPECT_EQ(objects.texture->AddRef(), 3u) << c.name;
        objects.texture->Release();
    }
    device->SetTexture(2, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(objects.texture->Release(), 0u);
    EXPECT_EQ(objects.buffer->Release(), 0u);
    EXPECT_EQ(objects.indices->Release(), 0u);
}

}  // namespace gfx_test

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
    // A flat list without labels, so equality relies on TakeSnapshot reading everything in the
    // same order. A bound texture adds one more entry than an empty sampler.
    std::vector<std::uint32_t> values;
    bool operator==(const DeviceSnapshot&) const = default;
};

// Every reference taken while reading is given back, so taking a snapshot leaves the counts as
// they were.
inline DeviceSnapshot TakeSnapshot(gfx::IDevice* device) {
    DeviceSnapshot snapshot;
    auto& v = snapshot.values;
    for (std::uint32_t state = 0; state < gfx::kRenderStateCount; ++state) {
        // A known start value, so a read that fails without writing still compares equal between
        // snapshots. The result code is stored as well.
        std::uint32_t value = 0xDEADu;
        v.push_back(device->GetRenderState(static_cast<gfx::RenderState>(state), &value));
        v.push_back(value);
    }
    for (std::uint32_t sampler = 0; sampler < gfx::kSamplerCount; ++sampler) {
        // Starts at 1 because sampler state 0 is itself one of the invalid cases.
        for (std::uint32_t state = 1; state < gfx::kSamplerStateCount; ++state) {
            std::uint32_t value = 0xDEADu;
            device->GetSamplerState(sampler, static_cast<gfx::SamplerState>(state), &value);
            v.push_back(value);
        }
        gfx::IBaseTexture* texture = nullptr;
        device->GetTexture(sampler, &texture);
        // The count includes the reference from GetTexture and this AddRef. A texture held by its
        // creator and one sampler has 2, so 4 is stored here and 3 by the Release below.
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
    // Only stream 0 is read. As with textures, the stored count includes two temporary references,
    // which the two Release calls below return.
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

// The function returns the result of the call under test. If its own preparation fails it returns
// OK, which the runner reports as a failure because it expects ERR_INVALIDCALL.
struct InvalidCallCase {
    const char* name;
    gfx::Result (*call)(gfx::IDevice*, const ContractObjects&);
};

// The table is built once and shared by all callers. Cases run one after another on the same
// objects, so each must undo its own locks, scenes and references. The device must be outside a
// scene when they start.
inline const std::vector<InvalidCallCase>& InvalidCallCases() {
    using namespace gfx;
    static const std::vector<InvalidCallCase> cases = {
        {"render state 1", [](IDevice* d, const ContractObjects&) { return d->SetRenderState(static_cast<RenderState>(1), 0); }},
        {"render state 300", [](IDevice* d, const ContractObjects&) { return d->SetRenderState(static_cast<RenderState>(300), 0); }},
        {"read render state 300", [](IDevice* d, const ContractObjects&) {
             // Left unset, since only the returned result is looked at.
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
             // The refusal counts only if the Unlock below succeeds, which shows that the first
             // lock survived the refused one.
             const Result nested = o.buffer->Lock(0, 16, &data, 0);
             return o.buffer->Unlock() == OK ? nested : OK;
         }},
        {"buffer unlock without a lock", [](IDevice*, const ContractObjects& o) { return o.indices->Unlock(); }},
        {"buffer unlock after a refused lock", [](IDevice*, const ContractObjects& o) {
             void* data;
             // 48 + 17 = 65, one byte past the 64-byte buffer. The result is ignored on purpose:
             // the Unlock must be refused, which shows that the failed lock did not leave the
             // buffer locked.
             o.buffer->Lock(48, 17, &data, 0);
             return o.buffer->Unlock();
         }},
        {"nested texture lock", [](IDevice*, const ContractObjects& o) {
             LockedRect locked;
             if (o.texture->LockRect(1, &locked, nullptr, 0) != OK) return OK;
             // Same level as the first lock, so it is the nesting that gets refused; the first
             // lock must still unlock afterwards.
             const Result nested = o.texture->LockRect(1, &locked, nullptr, 0);
             return o.texture->UnlockRect(1) == OK ? nested : OK;
         }},
        {"texture unlock without a lock", [](IDevice*, const ContractObjects& o) { return o.texture->UnlockRect(0); }},
        {"texture level 9", [](IDevice*, const ContractObjects& o) {
             LockedRect locked;
             // An 8 x 8 texture has four levels (8, 4, 2, 1), so 3 is the last valid index.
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
             // The surface counts on its texture, so keeping it would change the count the
             // snapshot compares.
             surface->Release();
             return result;
         }},
        {"levels beyond the chain", [](IDevice* d, const ContractObjects&) {
             ITexture* t = nullptr;
             // Asks for five levels where 8 x 8 allows four.
             return d->CreateTexture(8, 8, 5, 0, FMT_A8R8G8B8, POOL_MANAGED, &t);
         }},
        {"end scene outside a scene", [](IDevice* d, const ContractObjects&) { return d->EndScene(); }},
        {"draw outside a scene", [](IDevice* d, const ContractObjects&) { return d->DrawPrimitive(PT_TRIANGLELIST, 0, 1); }},
        {"nested scene", [](IDevice* d, const ContractObjects&) {
             if (d->BeginScene() != OK) return OK;
             const Result nested = d->BeginScene();
             // EndScene must still work after the refused BeginScene, and it closes the scene for
             // the cases that follow.
             return d->EndScene() == OK ? nested : OK;
         }},
        {"clear with rects but no count", [](IDevice* d, const ContractObjects&) {
             const Rect r{};
             // The count of 0 contradicts the non-null rectangle pointer.
             return d->Clear(0, &r, clear::TARGET, 0, 1, 0);
         }},
        {"viewport beyond the target", [](IDevice* d, const ContractObjects&) {
             // The right edge is 60 + 8 = 68, so this counts on a render target narrower than
             // that.
             const Viewport v{60, 0, 8, 8, 0, 1};
             return d->SetViewport(&v);
         }},
        {"no render target", [](IDevice* d, const ContractObjects&) { return d->SetRenderTarget(0, nullptr); }},
        {"clip plane 6", [](IDevice* d, const ContractObjects&) {
             const float plane[4] = {1, 0, 0, 0};
             // Valid planes run from 0 to kMaxClipPlanes - 1, so the limit itself is the first
             // index refused.
             return d->SetClipPlane(kMaxClipPlanes, plane);
         }},
        {"declaration with a bad type", [](IDevice* d, const ContractObjects&) {
             // The 40 sits in the type field.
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
    // Texture and buffer are bound so that their counts show up in the snapshot. The offset and
    // stride of 16 and the cull mode give it settings that a stray reset would alter.
    ASSERT_EQ(device->SetTexture(2, objects.texture), OK);
    ASSERT_EQ(device->SetStreamSource(0, objects.buffer, 16, 16), OK);
    ASSERT_EQ(device->SetRenderState(RS_CULLMODE, CULL_NONE), OK);
    // Taken once, so a change made by one case is also reported for the cases after it.
    const DeviceSnapshot before = TakeSnapshot(device);
    for (const InvalidCallCase& c : InvalidCallCases()) {
        EXPECT_EQ(c.call(device, objects), ERR_INVALIDCALL) << c.name;
        EXPECT_TRUE(TakeSnapshot(device) == before) << c.name << " changed the device";
        EXPECT_EQ(objects.buffer->AddRef(), 3u) << c.name;  // ours, the stream's, this one
        objects.buffer->Release();
        // The three are ours, the one held by sampler 2 and this one.
        EXPECT_EQ(objects.texture->AddRef(), 3u) << c.name;
        objects.texture->Release();
    }
    // The bindings hold references, so they are cleared first; only then can our Release bring
    // each count to 0.
    device->SetTexture(2, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(objects.texture->Release(), 0u);
    EXPECT_EQ(objects.buffer->Release(), 0u);
    EXPECT_EQ(objects.indices->Release(), 0u);
}

// D3D9's counting: Get calls hand out a reference, bindings hold one, a
// surface of a texture counts on the texture.
inline void ExpectReferenceRules(gfx::IDevice* device_, gfx::IShell* shell_) {
    using namespace gfx;
    // Expects sampler 0 and stream 0 to be unused, the back buffer to be bound as target 0, and
    // the caller to hold a single reference to shell_.
    ITexture* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 16, 0, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture), OK);
    // Zero levels asks for the full chain: 16, 8, 4, 2, 1.
    EXPECT_EQ(texture->GetLevelCount(), 5u);
    // Filled by the second step and used by the third.
    ISurface* level = nullptr;
    IVertexBuffer* buffer = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(64, 0, 0, POOL_MANAGED, &buffer), OK);
    // Steps are not independent: each starts from the count the one before left, so moving or
    // adding one changes the expected numbers after it.
    struct Step {
        const char* name;
        std::uint32_t (*act)(IDevice*, ITexture*, ISurface**, IVertexBuffer*);
        std::uint32_t expected;  // the count the act returns
    };
    // The texture starts at 1 and goes to 2. Taking the surface and an AddRef on it give 4,
    // dropping both and adding one gives 3, then binding adds one and Release returns 3.
    // GetTexture and Release give 3 again, and unbinding with two releases reaches 0. The buffer
    // goes from 1 to 3, stays there on rebinding, and Release leaves 2.
    const Step steps[] = {
        {"AddRef of a new texture", [](IDevice*, ITexture* t, ISurface**, IVertexBuffer*) { return t->AddRef(); }, 2},
        {"GetSurfaceLevel counts on the texture",
         [](IDevice*, ITexture* t, ISurface** s, IVertexBuffer*) { t->GetSurfaceLevel(1, s); return (*s)->AddRef(); }, 4},
        {"surface references are the texture's",
         [](IDevice*, ITexture* t, ISurface** s, IVertexBuffer*) { (*s)->Release(); (*s)->Release(); return t->AddRef(); }, 3},
        {"SetTexture holds one",
         [](IDevice* d, ITexture* t, ISurface**, IVertexBuffer*) { d->SetTexture(0, t); return t->Release(); }, 3},
        {"GetTexture hands one out",
         [](IDevice* d, ITexture* t, ISurface**, IVertexBuffer*) { IBaseTexture* b; d->GetTexture(0, &b); return t->Release(); }, 3},
        {"unbinding gives it back",
         [](IDevice* d, ITexture* t, ISurface**, IVertexBuffer*) { d->SetTexture(0, nullptr); t->Release(); return t->Release(); }, 0},
        {"SetStreamSource holds one",
         [](IDevice* d, ITexture*, ISurface**, IVertexBuffer* b) { d->SetStreamSource(0, b, 0, 16); return b->AddRef(); }, 3},
        {"rebinding the same buffer keeps one",
         [](IDevice* d, ITexture*, ISurface**, IVertexBuffer* b) { d->SetStreamSource(0, b, 16, 16); return b->Release(); }, 2},
    };
    for (const Step& step : steps) EXPECT_EQ(step.act(device_, texture, &level, buffer), step.expected) << step.name;
    // The back buffer: the device's own, handed out with a reference.
    ISurface* back = nullptr;
    ASSERT_EQ(device_->GetRenderTarget(0, &back), OK);
    EXPECT_EQ(back->AddRef(), 4u);  // the device's, the binding, ours, this one
    back->Release();
    back->Release();
    // The steps left the buffer at 2, ours and the stream's, so unbinding has to come before the
    // final Release.
    device_->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(buffer->Release(), 0u);
    IShell* shell = nullptr;
    // GetDirect3D hands out a reference too, which the Release below returns while reading the
    // count.
    ASSERT_EQ(device_->GetDirect3D(&shell), OK);
    EXPECT_EQ(shell, shell_);
    EXPECT_EQ(shell->Release(), 2u);  // ours and the device's
}

}  // namespace gfx_test

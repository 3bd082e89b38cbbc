// Render targets, their shared surface sets and the default-pool surface
// list, on the recording backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "render/effects/global_shader_textures.h"
#include "render/targets/render_target.h"
#include "support/print_capture.h"
#include "support/renderer_fixture.h"

namespace {

using render_test::Mode;

// Runs render target creation, binding, copying and restore on a recording device and judges them
// by the calls it logged and by three counts: targets, surface sets and default-pool records. The
// fixture starts a 640 x 480 renderer, empties the call log and notes the counts, so a test sees
// just what it causes itself. Make hands a test a target and keeps its reference in made_. Drop
// gives one back early, and TearDown releases the rest and expects the three counts to be where
// they started. A test that calls CreateTarget directly has to put the result into made_ itself,
// or the count check fails.
class RenderTargets : public render_test::Renderer {
protected:
    void SetUp() override {
        Renderer::SetUp();
        // This has to come before Start, so that a derived fixture's limits are in place when the
        // device is made.
        Script(render_test::FactoryScript());
        ASSERT_TRUE(Start(Mode(640, 480)));
        // Only the targets' own creations are looked at.
        CGlobalShaderTextures::Instance().Free();
        ClearCalls();
        // The counts are taken after the start, so whatever the renderer made for itself is part
        // of the baseline and tests compare with the baseline plus their own.
        setsAtStart_ = CRenderSurfaceSetMgr::Get().Count();
        targetsAtStart_ = CRenderTargetMgr::Get().Count();
        recordsAtStart_ = CDefaultPoolList::Get().Count();
    }

    void TearDown() override {
        // Null entries are targets that Drop has already released. The counts are compared before
        // the base TearDown, while the renderer they belong to is still up.
        for (CRenderTarget* made : made_) {
            if (made) made->Release();
        }
        EXPECT_EQ(CRenderTargetMgr::Get().Count(), targetsAtStart_) << "a target outlived its references";
        EXPECT_EQ(CRenderSurfaceSetMgr::Get().Count(), setsAtStart_);
        EXPECT_EQ(CDefaultPoolList::Get().Count(), recordsAtStart_);
        Renderer::TearDown();
    }

    virtual void Script(gfx::recording::Script&) {}

    // A target the fixture releases at the end; null when it is refused.
    CRenderTarget* Make(std::uint32_t width, std::uint32_t height, std::uint32_t flags) {
        // The pointer starts as null because CreateTarget releases what the out parameter holds.
        // The reference it returns moves into made_, and the caller only borrows the pointer.
        CRenderTarget* made = nullptr;
        if (!CRenderTargetMgr::Get().CreateTarget(&r_GetDevice(), width, height, flags, &made)) return nullptr;
        made_.push_back(made);
        return made;
    }

    // Releases a target before the end of the test. Its slot in made_ is cleared first, or
    // TearDown would release the same reference a second time.
    void Drop(CRenderTarget* made) {
        for (CRenderTarget*& held : made_) {
            if (held == made) held = nullptr;
        }
        made->Release();
    }

    // The device objects of the sizes asked for, in the order they were
    // made: "tex WxH", "cube N" or "depth WxH".
    std::vector<std::string> Creations(std::uint32_t skipWidth) const {
        // Each logged call is tried against three patterns, and the sscanf result tells whether
        // the name and the numbers matched. "CreateTexture(256, 256" gives 2 and becomes "tex
        // 256x256". The cube pattern reads one number, as a cube has one side length. Tests pass
        // 640 as skipWidth to leave out the objects as wide as the screen.
        std::vector<std::string> made;
        for (const std::string& call : Calls()) {
            unsigned width = 0, height = 0;
            char kind[32] = {};
            if (std::sscanf(call.c_str(), "CreateTexture(%u, %u", &width, &height) == 2 && width != skipWidth) {
                std::snprintf(kind, sizeof(kind), "tex %ux%u", width, height);
            } else if (std::sscanf(call.c_str(), "CreateDepthStencilSurface(%u, %u", &width, &height) == 2 &&
                       width != skipWidth) {
                std::snprintf(kind, sizeof(kind), "depth %ux%u", width, height);
            } else if (std::sscanf(call.c_str(), "CreateCubeTexture(%u,", &width) == 1 && width != skipWidth) {
                std::snprintf(kind, sizeof(kind), "cube %u", width);
            }
            // An empty kind means that the call made nothing of interest or had the skipped width.
            if (kind[0]) made.emplace_back(kind);
        }
        return made;
    }

    std::size_t setsAtStart_ = 0, targetsAtStart_ = 0, recordsAtStart_ = 0;
    std::vector<CRenderTarget*> made_;
};

TEST_F(RenderTargets, TargetsOfOneSizeShareOneDepthSurfaceUntilTheLastGoes) {
    CRenderTarget* const first = Make(256, 256, target::DEPTH_STENCIL);
    CRenderTarget* const second = Make(256, 256, target::DEPTH_STENCIL);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetSurfaceSet(), second->GetSurfaceSet());
    ASSERT_NE(first->GetDepthSurface(), nullptr);
    EXPECT_EQ(first->GetDepthSurface(), second->GetDepthSurface());
    // The set makes its depth surface before the first target's texture, and the second target
    // adds a texture alone.
    EXPECT_EQ(Creations(640), (std::vector<std::string>{"depth 256x256", "tex 256x256", "tex 256x256"}));
    EXPECT_EQ(CRenderSurfaceSetMgr::Get().Count(), setsAtStart_ + 1);

    // Dropping one of two users must only lower the user count. The surface and the set go with
    // the last user, which is checked next.
    Drop(first);
    ASSERT_NE(second->GetDepthSurface(), nullptr) << "one user is left";
    EXPECT_EQ(second->GetSurfaceSet()->GetDepthStencilUsers(), 1);
    Drop(second);
    EXPECT_EQ(CRenderSurfaceSetMgr::Get().Count(), setsAtStart_);
    // The screen is 640 x 480, so a live object with 256 in its description can only be left over
    // from the two dropped targets.
    for (const std::string& live : gfx::recording::LiveObjects(r_GetDevice().GetDevice())) {
        EXPECT_EQ(live.find("256"), std::string::npos) << live;
    }

    // The separate class keeps its own set, and its own depth surface.
    CRenderTarget* const plain = Make(256, 256, target::DEPTH_STENCIL);
    // Size and depth flag match the plain target, so SEPARATE_CLASS alone must be enough to keep
    // the two from sharing.
    CRenderTarget* const apart = Make(256, 256, target::DEPTH_STENCIL | target::SEPARATE_CLASS);
    ASSERT_NE(apart, nullptr);
    EXPECT_NE(plain->GetSurfaceSet(), apart->GetSurfaceSet());
    EXPECT_NE(plain->GetDepthSurface(), apart->GetDepthSurface());
    EXPECT_EQ(CRenderSurfaceSetMgr::Get().Count(), setsAtStart_ + 2);
}

// One request to CreateTarget and whether it should succeed. The failingCreation text is the
// device method's name as FailNextTries takes it.
struct CreateCase {
    const char* name;
    std::uint32_t width, height, flags;
    const char* failingCreation;  // a device creation refused once, or null
    bool made;
};

TEST_F(RenderTargets, RefusedTargetsLeaveNothingBehind) {
    // The first two rows succeed. The next five are refused for their sizes alone, and the last
    // three have valid sizes but lose one device creation.
    const CreateCase cases[] = {
        {"2D", 64, 32, 0, nullptr, true},
        {"square cube", 128, 128, target::CUBE, nullptr, true},
        {"cube 128 x 256", 128, 256, target::CUBE, nullptr, false},
        {"zero width", 0, 64, 0, nullptr, false},
        {"zero height", 64, 0, target::SCREEN, nullptr, false},
        {"side past the records", 40000, 16, 0, nullptr, false},
        {"side past the device's largest texture", 4097, 16, target::DEPTH_STENCIL, nullptr, false},
        {"refused texture", 64, 32, target::DEPTH_STENCIL | target::CUR_FRAME, "CreateTexture", false},
        {"refused depth surface", 64, 32, target::DEPTH_STENCIL, "CreateDepthStencilSurface", false},
        {"refused cube", 32, 32, target::CUBE | target::DEPTH_MAP, "CreateCubeTexture", false},
    };
    for (const CreateCase& c : cases) {
        // A fresh target each round gives the out parameter old content to release. The counts
        // below are taken after it is made, since it stays alive until TearDown.
        CRenderTarget* const held = Make(8, 8, 0);
        ASSERT_NE(held, nullptr);
        const std::size_t sets = CRenderSurfaceSetMgr::Get().Count();
        const std::size_t targets = CRenderTargetMgr::Get().Count();
        const std::uint32_t records = CDefaultPoolList::Get().Count();
        if (c.failingCreation) gfx::recording::FailNextTries(Shell(), c.failingCreation, 1);
        CRenderTarget* out = held;
        held->AddRef();  // the out parameter's own reference, which CreateTarget lets go
        const bool made = CRenderTargetMgr::Get().CreateTarget(&r_GetDevice(), c.width, c.height, c.flags, &out);
        EXPECT_EQ(made, c.made) << c.name;
        // Make's reference and the added one make 2, and CreateTarget lets one go whether it
        // succeeds or is refused, which leaves 1.
        EXPECT_EQ(held->GetRefCount(), 1u) << c.name;
        if (made) {
            // On success out holds a new reference, which made_ takes over. The checks after this
            // are for refusals only.
            made_.push_back(out);
            EXPECT_EQ(out->GetWidth(), c.width) << c.name;
            continue;
        }
        // The out parameter came in holding a target, so null here shows that a refusal clears it
        // and leaves no pointer to the released content.
        EXPECT_EQ(out, nullptr) << c.name;
        EXPECT_EQ(CRenderSurfaceSetMgr::Get().Count(), sets) << c.name;
        EXPECT_EQ(CRenderTargetMgr::Get().Count(), targets) << c.name;
        EXPECT_EQ(CDefaultPoolList::Get().Count(), records) << c.name;
    }
}

TEST_F(RenderTargets, ARefusedTargetLeavesNoSetAndNoRecord) {
    // The one refusal hits the target's texture. The depth surface has been made by then, along
    // with a new set, so both have to be undone.
    gfx::recording::FailNextTries(Shell(), "CreateTexture", 1);
    CRenderTarget* out = nullptr;
    EXPECT_FALSE(CRenderTargetMgr::Get().CreateTarget(&r_GetDevice(), 96, 48, target::DEPTH_STENCIL, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CRenderSurfaceSetMgr::Get().Count(), setsAtStart_);
    EXPECT_EQ(CDefaultPoolList::Get().Count(), recordsAtStart_) << "the depth surface made first went again";
    EXPECT_EQ(CRenderTargetMgr::Get().Count(), targetsAtStart_);
    for (const std::string& live : gfx::recording::LiveObjects(r_GetDevice().GetDevice())) {
        EXPECT_EQ(live.find("96"), std::string::npos) << live;
    }
}

// A target that joins a set and cannot have all it asks for leaves the set
// as it was: what was made for it alone goes again.
TEST_F(RenderTargets, ARefusedUserOfAnExistingSetLeavesItAsItWas) {
    // This target asks for no depth, so its set exists without a depth surface. The refused one
    // would be the first depth user, and undoing it must bring that count back to 0 without
    // touching the set's first user.
    CRenderTarget* const first = Make(80, 40, 0);
    ASSERT_NE(first, nullptr);
    gfx::recording::FailNextTries(Shell(), "CreateTexture", 1);  // the current-frame texture, after the depth surface
    CRenderTarget* out = nullptr;
    EXPECT_FALSE(CRenderTargetMgr::Get().CreateTarget(&r_GetDevice(), 80, 40, target::DEPTH_STENCIL | target::CUR_FRAME, &out));
    CRenderSurfaceSet* const set = first->GetSurfaceSet();
    EXPECT_EQ(set->GetUsers(), 1);
    EXPECT_EQ(set->GetDepthStencilUsers(), 0);
    EXPECT_EQ(set->GetDepthStencilSurface(), nullptr) << "the depth surface made for the refused target went";
    // The one record above the baseline is the first target's own texture.
    EXPECT_EQ(CDefaultPoolList::Get().Count(), recordsAtStart_ + 1);
}

TEST_F(RenderTargets, AScreenWrapperDropsTheCubeFlagAndHasNoTextureOfItsOwn) {
    // SCREEN wins over CUBE: the flags read back are SCREEN alone, and neither kind of texture is
    // made.
    CRenderTarget* const wrapper = Make(64, 64, target::SCREEN | target::CUBE);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->GetFlags(), target::SCREEN);
    EXPECT_EQ(wrapper->GetTexture(), nullptr);
    EXPECT_EQ(wrapper->GetCubeTexture(), nullptr);
    gfx::ISurface* surface = nullptr;
    EXPECT_FALSE(wrapper->GetSurface(0, &surface)) << "no screen surfaces until a frame starts";
}

// The same fixture on a device that refuses the 16-bit float format. The base SetUp calls Script
// before Start, so the override takes effect without a SetUp of its own.
class RenderTargetsWithoutFloat : public RenderTargets {
protected:
    void Script(gfx::recording::Script& script) override { script.unsupportedFormats.push_back(gfx::FMT_A16B16G16R16F); }
};

// Without float targets the request fails before the out parameter is
// touched; with them the old content is released as for any target.
TEST_F(RenderTargetsWithoutFloat, FloatTargetsFailBeforeTheOutParameterIsReleased) {
    CRenderTarget* const before = Make(16, 16, 0);
    ASSERT_NE(before, nullptr);
    CRenderTarget* out = before;
    before->AddRef();
    // This refusal differs from the others, which clear the out parameter. Here the pointer and
    // both references stay, so a caller still owns what it passed in.
    EXPECT_FALSE(CRenderTargetMgr::Get().CreateTarget(&r_GetDevice(), 16, 16, target::FLOAT, &out));
    EXPECT_EQ(out, before);
    EXPECT_EQ(before->GetRefCount(), 2u);
    // Gives back the reference added for the out parameter, which CreateTarget left alone. The
    // other one is still in made_.
    before->Release();
}

TEST_F(RenderTargets, FloatTargetsTakeTheirFormatAndReleaseTheOutParameter) {
    CRenderTarget* const before = Make(16, 16, 0);
    ASSERT_NE(before, nullptr);
    CRenderTarget* out = before;
    before->AddRef();
    ClearCalls();
    ASSERT_TRUE(CRenderTargetMgr::Get().CreateTarget(&r_GetDevice(), 16, 16, target::FLOAT, &out));
    made_.push_back(out);
    // The out parameter's reference was released and Make's is left, as with any target that is
    // made.
    EXPECT_EQ(before->GetRefCount(), 1u);
    // The fifth argument is the format, and 113 is Direct3D 9's number for A16B16G16R16F.
    EXPECT_EQ(CallsStartingWith("CreateTexture(16, 16, 1, 0x1, 113, 0)").size(), 1u);
}

TEST_F(RenderTargets, NewTexturesAreClearedThroughATemporaryBind) {
    ClearCalls();
    CRenderTarget* const made = Make(32, 16, 0);
    ASSERT_NE(made, nullptr);
    std::vector<std::string> binds;
    for (const std::string& call : Calls()) {
        // A match of rfind at position 0 means that the call starts with the text. Keeping just
        // these three kinds lets their order be compared without the creations in between.
        if (call.rfind("SetRenderTarget", 0) == 0 || call.rfind("SetDepthStencilSurface", 0) == 0 ||
            call.rfind("Clear(", 0) == 0) {
            binds.push_back(call);
        }
    }
    // The new surface is bound without depth and its colour is cleared, then the 640 x 480 target
    // and its depth surface return. Without the last two calls, making a target would redirect
    // whatever is drawn next.
    EXPECT_EQ(binds, (std::vector<std::string>{
                         "SetRenderTarget(0, 32x16) = 0",
                         "SetDepthStencilSurface(null) = 0",
                         "Clear(0, 1, 0x00000000, 1, 0) = 0",
                         "SetRenderTarget(0, 640x480) = 0",
                         "SetDepthStencilSurface(surface) = 0",
                     }));

    ClearCalls();
    ASSERT_NE(Make(8, 8, target::CUBE), nullptr);
    // A cube is cleared face by face, so each of its six faces needs its own bind and clear. The
    // return to the screen is logged as 640x480 and is not counted here.
    EXPECT_EQ(CallsStartingWith("SetRenderTarget(0, 8x8)").size(), 6u) << "every face";
    EXPECT_EQ(CallsStartingWith("Clear(0, 1,").size(), 6u);
}

TEST_F(RenderTargets, SurfacesComeBackLargestKeyFirstAndEqualKeysInTheirOrder) {
    // The keys noted here are four times the width, and the height has no part in them: 256 x 4
    // gives 1024 while 16 x 64 gives 64. The sizes are made out of key order, so the list has to
    // do the sorting.
    ASSERT_NE(Make(64, 32, 0), nullptr);                        // key 256
    ASSERT_NE(Make(128, 16, target::DEPTH_STENCIL), nullptr);   // depth and texture, key 512
    ASSERT_NE(Make(32, 8, 0), nullptr);                         // key 128
    ASSERT_NE(Make(16, 64, target::AUTO_MIPS), nullptr);        // key 64
    ASSERT_NE(Make(32, 32, target::CUBE), nullptr);             // key 128, after the 32 x 8
    ASSERT_NE(Make(256, 4, 0), nullptr);                        // key 1024
    // Starting at the largest value lets the first record pass. From then on no key may be above
    // the one before it, and equal keys are allowed.
    std::uint32_t previous = UINT32_MAX;
    CDefaultPoolList::Get().ForEach([&previous](CDefaultPoolSurface& record) {
        EXPECT_LE(record.GetKey(), previous);
        previous = record.GetKey();
    });

    CD3DDevice& device = r_GetDevice();
    ASSERT_TRUE(device.ReleaseDeviceObjects());
    EXPECT_TRUE(render_test::LiveBesideDeclarations().empty()) << "nothing of the default pool is left";
    ClearCalls();
    ASSERT_TRUE(device.RestoreDeviceObjects());
    // The order is by keys 1024, 512, 512, 256, 128, 128 and 64. Where keys are equal the earlier
    // made comes first: the depth surface before its texture, and the 32 x 8 before the cube.
    EXPECT_EQ(Creations(640), (std::vector<std::string>{"tex 256x4", "depth 128x16", "tex 128x16", "tex 64x32",
                                                         "tex 32x8", "cube 32", "tex 16x64"}));
}

TEST_F(RenderTargets, AnObjectThatCannotComeBackLeavesItsRecordAndIsNamed) {
    CRenderTarget* const made = Make(64, 32, 0);
    ASSERT_NE(made, nullptr);
    CD3DDevice& device = r_GetDevice();
    device.ReleaseDeviceObjects();
    // The restore goes from the largest key down, so the 640 wide screen textures use up three
    // refusals before the 64 wide one meets the fourth.
    gfx::recording::FailNextTries(Shell(), "CreateTexture", 4);  // the screen's three and this one
    PrintCapture prints;
    EXPECT_FALSE(device.RestoreDeviceObjects());
    // The target object outlives its texture. Code that uses a target after a failed restore has
    // to expect a null texture and a Bind that returns false.
    EXPECT_EQ(made->GetTexture(), nullptr);
    EXPECT_FALSE(made->Bind(0)) << "drawing into it binds nothing";
    const std::vector<std::string> lines = prints.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Error: Unable to make the 64 x 32 texture of a render target again."),
              lines.end());
    // The record stays in the list although its surface is missing, and that is what lets a later
    // restore try again.
    EXPECT_EQ(CDefaultPoolList::Get().Count(), recordsAtStart_ + 1);

    // Releasing first lets the second restore start from nothing. The four refusals are used up by
    // now, so it succeeds.
    device.ReleaseDeviceObjects();
    EXPECT_TRUE(device.RestoreDeviceObjects()) << "the next restore makes it";
    EXPECT_NE(made->GetTexture(), nullptr);
}

TEST_F(RenderTargets, FrameCopiesStretchTheViewportOnlyWhenTheTargetHasTheTexture) {
    CRenderTarget* const plain = Make(64, 64, 0);
    CRenderTarget* const copying = Make(64, 64, target::CUR_FRAME | target::LAST_FRAME);
    ASSERT_NE(copying, nullptr);
    ClearCalls();
    // Asking for a copy that the target has no texture for counts as success and makes no device
    // call, so callers need not check the flags first.
    EXPECT_TRUE(plain->CopyToCurFrameTexture(0));
    EXPECT_TRUE(plain->CopyToLastFrameTexture(0));
    EXPECT_TRUE(CallsStartingWith("StretchRect").empty());

    // The target is bound before the viewport is set, because in Direct3D 9 a change of render
    // target resets the viewport to the whole target.
    ASSERT_TRUE(copying->Bind(0));
    const gfx::Viewport viewport{8, 4, 32, 16, 0, 1};
    ASSERT_EQ(r_GetDevice().GetDevice()->SetViewport(&viewport), gfx::OK);
    ClearCalls();
    EXPECT_TRUE(copying->CopyToCurFrameTexture(0));
    EXPECT_TRUE(copying->CopyToLastFrameTexture(0));
    // The source rectangle is the viewport as edges: left 8, top 4, right 8 + 32 = 40 and bottom 4
    // + 16 = 20. The null destination means the whole texture.
    EXPECT_EQ(CallsStartingWith("StretchRect"),
              (std::vector<std::string>{"StretchRect((8,4,40,20), null, 2) = 0", "StretchRect((8,4,40,20), null, 2) = 0"}));
    EXPECT_NE(copying->GetCurFrameTexture(), copying->GetLastFrameTexture());
}

TEST_F(RenderTargets, BindingSetsTheSharedDepthSurfaceOrNone) {
    CRenderTarget* const withDepth = Make(64, 64, target::DEPTH_STENCIL);
    CRenderTarget* const withoutDepth = Make(32, 32, 0);
    CRenderTarget* const cube = Make(16, 16, target::CUBE | target::DEPTH_STENCIL);
    ASSERT_NE(cube, nullptr);
    ClearCalls();
    // The middle bind matters most. A target without depth must set null, or the 64 x 64 depth
    // surface of the bind before would stay on the device.
    EXPECT_TRUE(withDepth->Bind(0));
    EXPECT_TRUE(withoutDepth->Bind(0));
    // Faces count from 0 to 5, so this is the last one. The number has to reach GetCubeMapSurface
    // unchanged.
    EXPECT_TRUE(cube->Bind(5));
    EXPECT_EQ(CallsStartingWith("Set"), (std::vector<std::string>{
                                            "SetRenderTarget(0, 64x64) = 0", "SetDepthStencilSurface(surface) = 0",
                                            "SetRenderTarget(0, 32x32) = 0", "SetDepthStencilSurface(null) = 0",
                                            "SetRenderTarget(0, 16x16) = 0", "SetDepthStencilSurface(surface) = 0"}));
    EXPECT_EQ(CallsStartingWith("CubeTexture::GetCubeMapSurface(5, 0)").size(), 1u);
}

TEST_F(RenderTargets, AfterAResetTheDefaultTargetBindsNoScreenSurfaceBeforeTheNextFrame) {
    CD3DDevice& device = r_GetDevice();
    CRenderTarget* const screen = device.GetDefaultTarget();
    ASSERT_NE(screen, nullptr);
    gfx::ISurface* colour = nullptr;
    gfx::ISurface* depth = nullptr;
    // The default target has no screen surfaces before a frame starts, so the test gives it the
    // pair that the device has bound. Both getters add a reference, which is given back below.
    ASSERT_EQ(device.GetDevice()->GetRenderTarget(0, &colour), gfx::OK);
    ASSERT_EQ(device.GetDevice()->GetDepthStencilSurface(&depth), gfx::OK);
    ASSERT_TRUE(screen->SetScreenSurfaces(colour, depth));
    colour->Release();
    depth->Release();
    ClearCalls();
    // Shows that Bind works with the surfaces in place, so the failure after the reset comes from
    // the reset.
    EXPECT_TRUE(screen->Bind(0));
    EXPECT_EQ(CallsStartingWith("SetRenderTarget").size(), 1u);

    // What a restart does: the objects go, the device resets, they come back.
    RenderInitRecord record{};
    record.mode = Mode(640, 480);
    record.window = g_ClientGlobals.mainWindow;
    ASSERT_TRUE(r_InitDevice(&record));
    EXPECT_EQ(device.GetDefaultTarget(), screen) << "the same size keeps the target";
    ClearCalls();
    // The surfaces set above belong to the time before the reset. The target must have let them
    // go, so it refuses and makes no device call instead of binding stale pointers.
    EXPECT_FALSE(screen->Bind(0));
    EXPECT_TRUE(CallsStartingWith("SetRenderTarget").empty());
}

// Drawing into a target binds its surfaces and sampling it binds its
// texture; the device holds those bindings, and a restart must still reset
// it and bring everything back.
TEST_F(RenderTargets, ARestartResetsTheDeviceWhateverTargetWasBoundOrSampled) {
    // The lambdas capture nothing and so convert to plain function pointers. An ASSERT inside one
    // leaves only the lambda, and the case goes on after it.
    struct Case {
        const char* name;
        void (*use)(CRenderTarget* target, gfx::IDevice* device);
    };
    const Case cases[] = {
        {"drawn into", [](CRenderTarget* target, gfx::IDevice*) { ASSERT_TRUE(target->Bind(0)); }},
        {"sampled", [](CRenderTarget* target, gfx::IDevice* device) { device->SetTexture(3, target->GetTexture()); }},
        {"its current frame sampled",
         [](CRenderTarget* target, gfx::IDevice* device) { device->SetTexture(15, target->GetCurFrameTexture()); }},
    };
    for (const Case& c : cases) {
        CRenderTarget* const target = Make(128, 64, target::DEPTH_STENCIL | target::CUR_FRAME | target::LAST_FRAME);
        ASSERT_NE(target, nullptr) << c.name;
        c.use(target, r_GetDevice().GetDevice());
        // Starting again with the target still bound or sampled is the point of the test. The
        // target pointer stays valid through it, and its device objects are made anew.
        ASSERT_TRUE(Start(Mode(800, 600))) << c.name;
        EXPECT_EQ(Started().ScreenWidth, 800u) << c.name;
        EXPECT_NE(target->GetTexture(), nullptr) << c.name;
        EXPECT_NE(target->GetDepthSurface(), nullptr) << c.name;
        // The device draws into its screen again, with its own depth surface.
        gfx::ISurface* colour = nullptr;
        gfx::ISurface* depth = nullptr;
        gfx::ISurface* back = nullptr;
        ASSERT_EQ(r_GetDevice().GetDevice()->GetRenderTarget(0, &colour), gfx::OK);
        ASSERT_EQ(r_GetDevice().GetDevice()->GetBackBuffer(0, 0, gfx::BACKBUFFER_TYPE_MONO, &back), gfx::OK);
        // Render target 0 must be the back buffer again, which the "drawn into" case would break
        // if its binding came through the restart.
        EXPECT_EQ(colour, back) << c.name;
        ASSERT_EQ(r_GetDevice().GetDevice()->GetDepthStencilSurface(&depth), gfx::OK) << c.name;
        EXPECT_NE(depth, target->GetDepthSurface()) << c.name;
        // The three getters added references. In Direct3D 9 a reset fails while default-pool
        // surfaces or the back buffer are still referenced, so they must go before the next case
        // restarts.
        colour->Release();
        back->Release();
        depth->Release();
        Drop(target);
    }
}

}  // namespace

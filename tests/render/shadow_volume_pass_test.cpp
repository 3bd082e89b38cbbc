// The stencil states around one light's shadow volumes and the blur of the
// stencil mask, on the recording device.
#include "render/scene/shadows/shadow_volume_pass.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "render/console/render_console_vars.h"
#include "render/device/d3d_device.h"
#include "render/materials/material.h"
#include "render/materials/material_mgr.h"
#include "render/scene/batches/object_batch_list.h"
#include "render/support/material_fixture.h"
#include "support/temp_folder.h"
#include "render/targets/render_target.h"
#include "render/targets/surface_set.h"

namespace {

// Checks the order of device calls around shadow volumes and the stencil blur by comparing a
// filtered call log with expected text. The fixture starts the renderer on a scripted device,
// writes effect files into a temporary tree and opens a scene. Render then runs
// RenderShadowVolumes with a list drawer that only notes which list came, with which technique and
// when, and Sequence weaves those notes into the device log. Materials and the bound target have
// to be in place before Render, which empties both logs first.
constexpr char kBlurSource[] = "blur effect source";

// The blur passes draw pass type 1.
gfx::recording::Effect BlurEffect() {
    gfx::recording::Effect effect;
    // SetUp writes the same text into effects/blur.fx, so the scripted effect and the file share
    // one source string.
    effect.source = kBlurSource;
    effect.techniques = {material_test::Technique("Translucent", {})};
    return effect;
}

// The renderer on the recording device with "effects\lit.fx" (no technique
// for the blur) and "effects\blur.fx".
class ShadowVolumePass : public render_test::Renderer {
protected:
    // BeforeStart sits between filling the factory script and Start, so a derived fixture can
    // still change what the device is created with. The two console variables are globals that
    // outlive a test, so they get known values here.
    void SetUp() override {
        Renderer::SetUp();
        render_test::FactoryScript().effects = {material_test::LitEffect(), BlurEffect()};
        BeforeStart();
        ASSERT_TRUE(Start(render_test::Mode(640, 480)));
        // The engine folder stays empty here; each test chooses which blur materials to write into
        // it.
        for (const char* folder : {"effects", "engine"}) content_.MakeFolder(folder);
        content_.WriteFile("effects/lit.fx", material_test::kLitSource);
        content_.WriteFile("effects/blur.fx", kBlurSource);
        ASSERT_NE(GetFileMgr().AddTree(content_.Disk().c_str()), nullptr);
        ASSERT_TRUE(r_GetDevice().BeginScene());
        g_CV_Light_ShadowVolume.value = 1;
        g_CV_Light_ShadowBlur.value = 0;
    }

    void TearDown() override {
        // The scene is open only if SetUp got as far as BeginScene.
        if (r_GetDevice().IsInScene()) r_GetDevice().EndScene();
        // Materials and target are let go before the base TearDown, so the test holds nothing of
        // the renderer's when that goes down.
        CShadowBlurMaterials::Instance().Release();
        if (target_) target_->Release();
        g_CV_Light_ShadowVolume.value = 1;
        g_CV_Light_ShadowBlur.value = 0;
        Renderer::TearDown();
        GetFileMgr().Term();
    }

    virtual void BeforeStart() {}

    // The blur's engine materials over an effect, or none for a null name.
    void WriteBlurMaterial(const char* file, const char* effect) {
        // An earlier file of the same name is not removed, so a caller that reuses the folder has
        // to delete it first.
        if (!effect) return;
        MaterialDesc material;
        material.effect = effect;
        const std::vector<std::uint8_t> bytes = WriteMaterialFile(material);
        // Built from the iterator range, so zero bytes in the binary material do not cut the
        // string short.
        content_.WriteFile(std::string("engine/") + file, std::string(bytes.begin(), bytes.end()));
    }
    // Both defaults name the effect that has the blur's technique, so a test passes arguments only
    // to break one half. The files must be on disk before Load.
    void LoadBlurMaterials(const char* copyEffect = "effects\\blur.fx", const char* blurEffect = "effects\\blur.fx") {
        WriteBlurMaterial(kCopyStencilMaterial, copyEffect);
        WriteBlurMaterial(kBlurBufferMaterial, blurEffect);
        CShadowBlurMaterials::Instance().Load();
    }

    // A view drawing into a 64 x 64 target of the flags, bound.
    ViewParams TargetView(std::uint32_t flags) {
        // EXPECT, as gtest's ASSERT needs a void function; a failed creation goes on, which is why
        // the next line checks for null. The pointer is overwritten, so an earlier target must be
        // released first.
        EXPECT_TRUE(CRenderTargetMgr::Get().CreateTarget(&r_GetDevice(), 64, 64, flags, &target_));
        if (target_) target_->Bind(0);
        ViewParams view;
        view.desc.renderTarget = target_;
        return view;
    }

    // Device calls that touch the states the passes own, with the list draws
    // merged in where they happened.
    std::vector<std::string> Sequence() const {
        // Each draws_ entry holds the number of device calls logged before it: a draw noted at 3
        // goes in front of calls[3]. The loop runs on to i == calls.size() so that draws after the
        // last call still come out.
        std::vector<std::string> merged;
        const std::vector<std::string>& calls = Calls();
        std::size_t next = 0;
        for (std::size_t i = 0; i <= calls.size(); ++i) {
            while (next < draws_.size() && draws_[next].first == i) merged.push_back(draws_[next++].second);
            if (i == calls.size()) break;
            static const char* const kKept[] = {"SetRenderState(52,", "SetRenderState(23,", "SetRenderState(19,",
                                                "SetRenderState(27,", "SetRenderState(168,", "SetRenderState(7,",
                                                "Clear(", "SetViewport(", "SetRenderTarget(", "StretchRect(",
                                                "DrawPrimitiveUP("};
            // The prefixes reach to the comma, so "SetRenderState(7," does not also catch a state
            // 70. No two of them fit the same call, so a call is added at most once.
            for (const char* prefix : kKept) {
                if (calls[i].rfind(prefix, 0) == 0) merged.push_back(calls[i]);
            }
        }
        return merged;
    }

    void Render(const ViewParams& view, std::uint32_t fastTechnique = kShadowPassDepthPass,
                std::uint32_t robustTechnique = kShadowPassDepthFail) {
        // Both logs are emptied together because draws_ counts positions from the start of the
        // call log. This also drops the calls made while binding the target.
        ClearCalls();
        draws_.clear();
        ShadowListDrawer drawer;
        drawer.user = this;
        // The lambda captures nothing and gets the fixture through user. Lists are told apart by
        // address, and whatever is not fast_ is reported as robust.
        drawer.draw = [](CObjectBatchList& list, std::uint32_t technique, void* user) {
            auto* const self = static_cast<ShadowVolumePass*>(user);
            const char* const which = &list == &self->fast_ ? "fast" : "robust";
            self->draws_.emplace_back(self->Calls().size(), std::string("draw ") + which + " " + std::to_string(technique));
        };
        RenderShadowVolumes(view, fast_, robust_, drawer, fastTechnique, robustTechnique);
    }

    TempFolder content_;
    // An owned reference that TearDown releases.
    CRenderTarget* target_ = nullptr;
    // Left empty: the drawer looks only at their addresses, so no batches are needed.
    CObjectBatchList fast_, robust_;
    std::vector<std::pair<std::size_t, std::string>> draws_;
};

// The printed 12 and 11 are the two technique arguments, so handing them to the wrong lists would
// show. Both draws must fall between the clear and the last state change.
TEST_F(ShadowVolumePass, VolumesGoIntoAClearedStencilAndLeaveZEqual) {
    Render(ViewParams(), kShadowPassDirectionalDepthPass, kShadowPassDirectionalDepthFail);
    const std::vector<std::string> want = {"SetRenderState(52, 1) = 0", "SetRenderState(23, 2) = 0",
                                           "Clear(0, 4, 0x00000000, 1, 0) = 0", "draw fast 12", "draw robust 11",
                                           "SetRenderState(23, 3) = 0"};
    EXPECT_EQ(Sequence(), want);
    // Without emptying both logs, the calls from Render would appear in the second comparison too.
    ClearCalls();
    draws_.clear();
    EndShadowVolumes();
    const std::vector<std::string> end = {"SetRenderState(52, 0) = 0", "SetRenderState(19, 5) = 0"};
    EXPECT_EQ(Sequence(), end);
}

// SetUp leaves the blur off as well, so not even a state change may be logged among the kept
// calls.
TEST_F(ShadowVolumePass, ShadowVolumesOffDrawNothing) {
    g_CV_Light_ShadowVolume.value = 0;
    Render(ViewParams());
    EXPECT_TRUE(Sequence().empty());
}

TEST_F(ShadowVolumePass, BlurTurnsTheStencilIntoDestinationAlpha) {
    LoadBlurMaterials();
    ASSERT_NE(CShadowBlurMaterials::Instance().GetCopyStencil(), nullptr);
    const ViewParams view = TargetView(target::SHADOW_BLUR | target::DEPTH_TEXTURE);
    ASSERT_NE(target_->GetDepthTexture(), nullptr);
    // With volumes off and blur on, the lists are not drawn, and the expected calls are the blur's
    // alone.
    g_CV_Light_ShadowVolume.value = 0;
    g_CV_Light_ShadowBlur.value = 1;
    Render(view);
    // The target changes once before the first draw and once after it. Both surfaces are 64 x 64,
    // so the text cannot tell them apart.
    const std::vector<std::string> want = {
        "SetViewport(0, 0, 64, 64) = 0",
        "SetRenderState(52, 1) = 0",
        "SetRenderState(168, 8) = 0",
        "SetRenderState(27, 0) = 0",
        "SetRenderState(7, 0) = 0",
        "SetRenderTarget(0, 64x64) = 0",
        "DrawPrimitiveUP(4, 1, 12) = 0",
        "SetRenderTarget(0, 64x64) = 0",
        "SetRenderState(52, 0) = 0",
        "SetRenderState(168, 8) = 0",
        "SetRenderState(27, 0) = 0",
        "SetRenderState(7, 0) = 0",
        "DrawPrimitiveUP(4, 1, 12) = 0",
        "SetRenderState(19, 7) = 0",
        "SetRenderState(27, 1) = 0",
        "SetRenderState(168, 15) = 0",
        "SetRenderState(7, 1) = 0",
    };
    std::vector<std::string> got = Sequence();
    ASSERT_FALSE(got.empty());
    // The viewport put back last is whatever the target's bind left.
    EXPECT_EQ(got.back().rfind("SetViewport(", 0), 0u);
    // Only the prefix of this call is known, so it is dropped before the exact comparison.
    got.pop_back();
    EXPECT_EQ(got, want);
}

// Both the device's limit and the requested sample count are set before Start, so they apply when
// the device is created.
class MultisampledShadowVolumePass : public ShadowVolumePass {
protected:
    void BeforeStart() override {
        render_test::FactoryScript().maxMultisample = 4;
        Console("AntiAliasFSOverSample 4");
    }
};

TEST_F(MultisampledShadowVolumePass, BlurCopiesTheMaskOutOfTheMultisampledTarget) {
    // If the setting had not taken effect, the test would go down the same path as the plain blur
    // test.
    ASSERT_NE(r_GetDevice().GetPresentParameters().multiSampleType, gfx::MULTISAMPLE_NONE);
    LoadBlurMaterials();
    const ViewParams view = TargetView(target::SHADOW_BLUR | target::DEPTH_TEXTURE);
    ASSERT_NE(target_->GetDepthTexture(), nullptr);
    g_CV_Light_ShadowVolume.value = 0;
    g_CV_Light_ShadowBlur.value = 1;
    Render(view);
    std::vector<std::string> got = Sequence();
    // Index 7 is the highest read below. Without a target change ahead of it, the draw sits at 5
    // instead of 6, and the state call after the copy at 7 instead of 8.
    ASSERT_GE(got.size(), 8u);
    // Drawn in place, then copied with linear filtering; the target stays.
    EXPECT_EQ(got[5], "DrawPrimitiveUP(4, 1, 12) = 0");
    EXPECT_EQ(got[6].rfind("StretchRect(", 0), 0u) << got[6];
    EXPECT_NE(got[6].find(", 2)"), std::string::npos) << got[6];
    for (const std::string& call : got) EXPECT_EQ(call.rfind("SetRenderTarget(", 0), std::string::npos) << call;
    EXPECT_EQ(got[7], "SetRenderState(52, 0) = 0");
}

TEST_F(ShadowVolumePass, NoBlurStateWithoutWhatTheBlurNeeds) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        const char* copyEffect;
        const char* blurEffect;
    };
    // Each row takes one requirement away and keeps the others, so an empty call list can be put
    // down to that one. A null effect means no material file; lit.fx means a material whose effect
    // lacks the technique.
    const Case cases[] = {
        {"no blur flag", target::DEPTH_TEXTURE, "effects\\blur.fx", "effects\\blur.fx"},
        {"no depth texture", target::SHADOW_BLUR, "effects\\blur.fx", "effects\\blur.fx"},
        {"no copy-stencil material", target::SHADOW_BLUR | target::DEPTH_TEXTURE, nullptr, "effects\\blur.fx"},
        {"no blur-buffer material", target::SHADOW_BLUR | target::DEPTH_TEXTURE, "effects\\blur.fx", nullptr},
        {"no copy-stencil technique", target::SHADOW_BLUR | target::DEPTH_TEXTURE, "effects\\lit.fx",
         "effects\\blur.fx"},
        {"no blur-buffer technique", target::SHADOW_BLUR | target::DEPTH_TEXTURE, "effects\\blur.fx",
         "effects\\lit.fx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded materials are dropped from both holders, so that this row cannot be served by
        // those of the row before.
        CShadowBlurMaterials::Instance().Release();
        CMaterialMgr::Instance().Term();
        // A null effect writes nothing, so the file from an earlier row would otherwise still be
        // found.
        std::remove(content_.Disk(std::string("engine/") + kCopyStencilMaterial).c_str());
        std::remove(content_.Disk(std::string("engine/") + kBlurBufferMaterial).c_str());
        LoadBlurMaterials(c.copyEffect, c.blurEffect);
        if (target_) target_->Release();
        // Nulled so that TearDown does not release the old target again if the next creation
        // fails.
        target_ = nullptr;
        const ViewParams view = TargetView(c.flags);
        g_CV_Light_ShadowVolume.value = 0;
        g_CV_Light_ShadowBlur.value = 1;
        Render(view);
        // The requirements must be checked before the first state is set; a blur that gave up
        // halfway would leave calls here.
        EXPECT_TRUE(Sequence().empty());
        EXPECT_FALSE(RenderShadowBlur(view));
    }
}

}  // namespace

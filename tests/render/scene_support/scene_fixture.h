// The renderer up on the recording device, in a scene, for the tests of the
// scene view and the passes: call-log queries, a camera's description, and
// what the passes see of each view.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "objects/base/qv_object.h"
#include "render/device/d3d_device.h"
#include "render/scene/render_scene.h"
#include "render/scene/scene_renderer.h"
#include "render/scene/view_params.h"
#include "render/support/material_fixture.h"
#include "render/world/render_sector_node.h"
#include "world/sectors/world_sectors.h"

namespace scene_test {

// A camera looking down +z from the origin over a 640 x 480 target.
struct CameraDesc {
    SceneDesc desc;

    CameraDesc() {
        desc.viewport[2] = 640;
        desc.viewport[3] = 480;
        desc.fov[0] = kQVPi / 2.0f;
        desc.fov[1] = kQVPi / 2.0f;
    }
    CameraDesc& At(const QVVector& pos) {
        desc.cameraPos = pos;
        desc.visibilityPoint = pos;
        return *this;
    }
    CameraDesc& Turned(const QVRotation& rotation) {
        desc.cameraRotation = rotation;
        return *this;
    }
    CameraDesc& Style(std::uint8_t style) {
        desc.renderStyle = style;
        return *this;
    }
    CameraDesc& Only(const std::vector<CQVObject*>& objects) {
        desc.explicitList = 1;
        desc.explicitObjects = objects.data();
        desc.explicitObjectCount = static_cast<std::int32_t>(objects.size());
        return *this;
    }
    CameraDesc& Time(double seconds) {
        desc.time = seconds;
        return *this;
    }
    CameraDesc& ClipPlane(const float* plane) {
        desc.clipPlane = plane;
        return *this;
    }
};

// What the passes of one view saw: the lists with their marks, and the
// clip-plane enable state while they ran.
struct SeenObject {
    CQVObject* object = nullptr;
    std::uint16_t marks = 0;
    std::uint8_t light[3] = {0, 0, 0};
};
struct SeenView {
    std::vector<WorldSector*> sectors;
    std::vector<std::uint8_t> sectorVisible;
    std::vector<WorldBlockEntry*> blocks;
    std::vector<std::uint8_t> blockFlags;
    std::vector<SeenObject> objects;
    std::uint32_t clipPlaneEnable = 0;
};

// Started at 640 x 480 with the material fixture's content folder and
// effects, and in a scene.
class SceneFixture : public material_test::Materials {
protected:
    void SetUp() override {
        Materials::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(r_GetDevice().BeginScene());
        GetSceneRenderer().SetPassObserver(&SceneFixture::Observe, this);
        ClearCalls();
    }

    void TearDown() override {
        GetSceneRenderer().SetPassObserver(nullptr, nullptr);
        if (r_GetDevice().IsInScene()) r_GetDevice().EndScene();
        Materials::TearDown();
    }

    // The render states set, by id, in call order.
    std::vector<std::uint32_t> StatesSet(gfx::RenderState state) const {
        std::vector<std::uint32_t> values;
        const std::string prefix = "SetRenderState(" + std::to_string(state) + ", ";
        for (const std::string& call : CallsStartingWith(prefix)) {
            values.push_back(static_cast<std::uint32_t>(std::strtoul(call.c_str() + prefix.size(), nullptr, 10)));
        }
        return values;
    }
    std::uint32_t State(gfx::RenderState state) const {
        std::uint32_t value = 0;
        r_GetDevice().GetDevice()->GetRenderState(state, &value);
        return value;
    }
    std::size_t IndexOf(const std::string& call) const {
        const std::vector<std::string>& calls = Calls();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].rfind(call, 0) == 0) return i;
        }
        return calls.size();
    }

    const std::vector<SeenView>& Views() const { return views_; }

private:
    static void Observe(const VisibleSets& visible, void* user) {
        auto* const self = static_cast<SceneFixture*>(user);
        SeenView seen;
        seen.sectors = visible.sectors;
        for (const WorldSector* sector : visible.sectors) seen.sectorVisible.push_back(sector->visibleInView);
        seen.blocks = visible.blocks;
        for (const WorldBlockEntry* block : visible.blocks) seen.blockFlags.push_back(block->flags);
        for (CQVObject* object : visible.objects) {
            seen.objects.push_back(SeenObject{object, object->renderExtras.renderMarks,
                                              {object->renderExtras.lightRed, object->renderExtras.lightGreen,
                                               object->renderExtras.lightBlue}});
        }
        r_GetDevice().GetDevice()->GetRenderState(gfx::RS_CLIPPLANEENABLE, &seen.clipPlaneEnable);
        self->views_.push_back(seen);
    }

    std::vector<SeenView> views_;
};

}  // namespace scene_test

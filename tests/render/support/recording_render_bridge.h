// Fills the renderer's entries of the engine's table with recorders: every
// call is logged in order, texture references are counted, and the model
// entries hand out objects the test can recognise. The engine's own entries
// stay as they are.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/memory/owned.h"
#include "objects/instances/model_render_instance.h"
#include "objects/models/model_render_data.h"
#include "render/render_bridge.h"

namespace render_test {

// The table holds captureless lambdas, which cannot carry a this pointer, so they reach the
// recorder through the static current_. That allows one recorder at a time, and the entries may be
// called only while it lives.
class RecordingRenderBridge {
public:
    // Logs its end, as a renderer's data would give back device buffers.
    struct RenderData final : IModelRenderData {
        // Data can outlive the recorder; current_ is null by then, and the check keeps Log from
        // dereferencing it.
        ~RenderData() override {
            if (current_) Log("~RenderData");
        }
        std::uint32_t GetMemorySize() const override { return 1; }
    };
    struct RenderObject final : IModelRenderInstance {
        CModelInstance* owner = nullptr;
    };

    RecordingRenderBridge() {
        current_ = this;
        // The call is logged before failInit is read, so a refused start is counted too.
        g_RenderBridge.InitDevice = [](const RenderInitRecord*) {
            Log("InitDevice");
            return !Me().failInit;
        };
        g_RenderBridge.ReleaseDeviceObjects = [] { Log("ReleaseDeviceObjects"); };
        g_RenderBridge.FreeSceneResources = [] { Log("FreeSceneResources"); };
        g_RenderBridge.ShutdownRenderer = [] { Log("ShutdownRenderer"); };
        g_RenderBridge.AllocTextureRef = [] {
            Log("AllocTextureRef");
            // The handle is a number dressed as a pointer, used as a map key and never
            // dereferenced here. The first one is 0x1001, and none repeats, so a freed handle
            // stays recognisable as not live.
            auto* const ref = reinterpret_cast<CTextureRef*>(++Me().nextRef);
            Me().liveRefs[ref] = "";
            return ref;
        };
        g_RenderBridge.FreeTextureRef = [](CTextureRef* ref) {
            Log("FreeTextureRef");
            Me().liveRefs.erase(ref);
        };
        g_RenderBridge.LoadTextureRef = [](CTextureRef* ref, const char* name) {
            Log("LoadTextureRef");
            Me().liveRefs[ref] = name ? name : "";
            return true;
        };
        // The stream is ignored; release() passes the new object to the caller, who must delete
        // it.
        g_RenderBridge.CreateModelRenderData = [](IInStream*) -> IModelRenderData* {
            Log("CreateModelRenderData");
            return qv_MakeOwned<RenderData>().release();
        };
        g_RenderBridge.CreateModelInstanceRenderData = [](CModelInstance* instance) -> IModelRenderInstance* {
            Log("CreateModelInstanceRenderData");
            QVOwned<RenderObject> made = qv_MakeOwned<RenderObject>();
            made->owner = instance;
            return made.release();
        };
    }
    // Clears the entries the constructor filled, rather than restoring earlier values, and drops
    // current_ last.
    ~RecordingRenderBridge() {
        for (auto** entry : {&g_RenderBridge.ReleaseDeviceObjects, &g_RenderBridge.FreeSceneResources,
                             &g_RenderBridge.ShutdownRenderer}) {
            *entry = nullptr;
        }
        g_RenderBridge.InitDevice = nullptr;
        g_RenderBridge.AllocTextureRef = nullptr;
        g_RenderBridge.FreeTextureRef = nullptr;
        g_RenderBridge.LoadTextureRef = nullptr;
        g_RenderBridge.CreateModelRenderData = nullptr;
        g_RenderBridge.CreateModelInstanceRenderData = nullptr;
        current_ = nullptr;
    }
    RecordingRenderBridge(const RecordingRenderBridge&) = delete;
    RecordingRenderBridge& operator=(const RecordingRenderBridge&) = delete;

    // Matches the whole text: "RenderData" does not count a logged "~RenderData".
    std::size_t Count(const std::string& entry) const {
        std::size_t count = 0;
        for (const std::string& call : calls) count += call == entry;
        return count;
    }
    // Tells three states apart: "<not live>" for a handle that is unknown or freed, an empty
    // string for one allocated but not loaded, and otherwise the last name loaded into it.
    std::string NameOf(const void* ref) const {
        const auto found = liveRefs.find(static_cast<CTextureRef*>(const_cast<void*>(ref)));
        return found == liveRefs.end() ? "<not live>" : found->second;
    }

    std::vector<std::string> calls;
    std::map<CTextureRef*, std::string> liveRefs;
    bool failInit = false;

private:
    // Needs a living recorder, since current_ is dereferenced unchecked.
    static RecordingRenderBridge& Me() { return *current_; }
    static void Log(const char* entry) { Me().calls.emplace_back(entry); }

    static inline RecordingRenderBridge* current_ = nullptr;
    std::uintptr_t nextRef = 0x1000;
};

}  // namespace render_test

// The renderer as the engine starts it: the client console behind the
// engine's table, the fake window as the main window, and a scripted
// recording shell from the shell factory. The step trace and the debug
// output are collected; at the end the renderer is shut down and no device
// object may be left.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "core/console/client_console.h"
#include "core/console/console_exec.h"
#include "core/console/console_state.h"
#include "core/os/os_system.h"
#include "core/startup/client_globals.h"
#include "core/startup/main_window.h"
#include "platform/gfx/gfx_owned.h"
#include "platform/gfx/recording/recording_gfx.h"
#include "platform/window/fake_window.h"
#include "qv_performance_stats.h"
#include "render/console/render_console_vars.h"
#include "render/custom/custom_render_device.h"
#include "render/device/d3d_device.h"
#include "render/device/device_caps.h"
#include "render/device/format_bits.h"
#include "render/device/shell_factory.h"
#include "render/render_bridge.h"
#include "render/startup/render_entries.h"
#include "render/startup/render_steps.h"
#include "support/print_capture.h"

namespace render_test {

// The shells the factory made, newest last; each lives while the renderer
// (or whoever asked) holds it.
inline gfx::recording::Script& FactoryScript() {
    static gfx::recording::Script script;
    return script;
}
inline std::vector<gfx::IShell*>& MadeShells() {
    static std::vector<gfx::IShell*> shells;
    return shells;
}
// While set, the factories hand the renderer their shells through this
// wrapper (the forwarding recorder's); MadeShells keeps the shells it wraps.
using ShellWrapper = gfx::IShell* (*)(gfx::IShell* shell);
inline ShellWrapper& FactoryShellWrapper() {
    static ShellWrapper wrapper = nullptr;
    return wrapper;
}
inline gfx::IShell* Forwarded(gfx::IShell* shell) {
    return FactoryShellWrapper() && shell ? FactoryShellWrapper()(shell) : shell;
}
inline gfx::IShell* ScriptedShell(PlatformWindowHandle) {
    gfx::IShell* const shell = gfx::recording::CreateShell(FactoryScript());
    MadeShells().push_back(shell);
    return Forwarded(shell);
}

inline void CollectDebugOutput(const char* text, void* user) {
    static_cast<std::vector<std::string>*>(user)->emplace_back(text);
}

// A request for a mode.
inline RenderMode Mode(std::uint32_t width, std::uint32_t height, std::uint32_t bitDepth = 32, const char* device = "") {
    RenderMode mode{};
    mode.ScreenWidth = width;
    mode.ScreenHeight = height;
    mode.BitDepth = bitDepth;
    std::strncpy(mode.DeviceName, device, sizeof(mode.DeviceName) - 1);
    return mode;
}

// The vertex and index buffers alive on the renderer's device, without the
// custom-render device's rings and quad indices unless asked for.
inline std::vector<std::string> LiveBuffers(bool withRings = false) {
    std::vector<std::string> buffers;
    for (const std::string& live : gfx::recording::LiveObjects(r_GetDevice().GetDevice())) {
        if (live.find("Buffer") != std::string::npos) buffers.push_back(live);
    }
    if (withRings || !CCustomRenderDevice::Instance().HasBuffers()) return buffers;
    const std::pair<const char*, std::uint32_t> rings[] = {
        {"VertexBuffer 524288 bytes pool default usage 0x208", kVertexRingCount},
        {"IndexBuffer 131072 bytes pool default usage 0x208", kIndexRingCount},
        {"IndexBuffer 49152 bytes pool managed usage 0x8", 1}};
    for (const auto& [ring, count] : rings) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto found = std::find(buffers.begin(), buffers.end(), ring);
            if (found != buffers.end()) buffers.erase(found);
        }
    }
    return buffers;
}

// What is alive on the renderer's device beside the shared vertex
// declarations, which live until the renderer ends (draw-prim makes two at
// start).
inline std::vector<std::string> LiveBesideDeclarations() {
    std::vector<std::string> live = gfx::recording::LiveObjects(r_GetDevice().GetDevice());
    live.erase(std::remove_if(live.begin(), live.end(),
                              [](const std::string& object) { return object.rfind("VertexDeclaration", 0) == 0; }),
               live.end());
    return live;
}

class Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        FactoryScript() = gfx::recording::DefaultScript();
        MadeShells().clear();
        ASSERT_TRUE(con_InitClientConsole());
        sys_SetWindowBackend(&window_);
        WindowCreateInfo info;
        info.width = 320;
        info.height = 200;
        g_ClientGlobals.mainWindow = window_.CreateMainWindow(info);
        r_ResetRenderBridge();
        r_SetupRenderBridge(&g_RenderBridge);
        r_SetGfxShellFactory(ScriptedShell);
        r_SetStepTrace(&steps_);
        os_SetDebugOutputHook(CollectDebugOutput, &debugOutput_);
    }

    void TearDown() override {
        r_ShutdownRenderer();
        os_SetDebugOutputHook(nullptr, nullptr);
        r_SetStepTrace(nullptr);
        r_SetGfxShellFactory(nullptr);
        r_ResetRenderBridge();
        g_ClientGlobals.mainWindow = 0;
        sys_SetWindowBackend(nullptr);
        con_TermClientConsole();
        FactoryShellWrapper() = nullptr;
        EXPECT_EQ(gfx::HeldObjectCount(), 0u) << "device objects outlived the renderer";
    }

    // r_InitDevice with the request, as r_InitRender hands it over.
    bool Start(const RenderMode& mode) {
        RenderInitRecord record{};
        record.mode = mode;
        record.window = g_ClientGlobals.mainWindow;
        return r_InitDevice(&record);
    }

    void Console(const char* line) { con_Execute(con_GetClientConsole(), line); }

    gfx::IShell* Shell() const {
        return FactoryShellWrapper() && !MadeShells().empty() ? MadeShells().back() : r_GetShell().GetShell();
    }
    const std::vector<std::string>& Calls() const { return gfx::recording::CallLog(Shell()); }
    void ClearCalls() { gfx::recording::ClearCallLog(Shell()); }
    // The calls whose text starts with the prefix.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& call : Calls()) {
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        }
        return found;
    }

    const RenderMode& Started() const { return g_RenderBridge.StartedMode; }
    const FakeWindowBackend::CreatedWindow& MainWindow() const { return *window_.MainWindow(); }

    FakeWindowBackend window_;
    std::vector<std::string> steps_;
    std::vector<std::string> debugOutput_;
};

}  // namespace render_test

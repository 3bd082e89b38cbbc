// 100,000 small untextured triangles drawn as 100 draw-prim calls of 1,000
// in one block, against the same vertices (already widened to 24 bytes)
// copied into a dynamic vertex buffer of our own and drawn under the same
// draw-prim effect pass, one DrawPrimitive per 1,000; both end on a fence.
// The renderer runs headless on GL with the sample archive's effects.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_times.h"
#include "core/console/client_console.h"
#include "core/console/console_exec.h"
#include "core/startup/client_globals.h"
#include "core/startup/main_window.h"
#include "files/manager/file_mgr.h"
#include "platform/gfx/gl/gl_shell.h"
#include "platform/window/fake_window.h"
#include "render/device/d3d_device.h"
#include "render/device/shell_factory.h"
#include "render/drawprim/draw_prim.h"
#include "render/drawprim/draw_prim_effects.h"
#include "render/effects/effect.h"
#include "render/effects/global_shader_params.h"
#include "render/effects/global_shader_textures.h"
#include "render/effects/technique_table.h"
#include "render/effects/texture_params.h"
#include "render/render_bridge.h"
#include "render/startup/render_entries.h"
#include "render/startup/render_steps.h"

namespace {

constexpr std::uint32_t kSide = 256;
constexpr std::uint32_t kCalls = 100;
constexpr std::uint32_t kPerCall = 1000;
// 524,288 bytes hold seven batches of 72,000 bytes; the eighth starts again at the front.
constexpr std::uint32_t kRingBytes = 0x80000;

// Set by main before the benchmarks run, and read each time a Renderer is built.
std::string g_archive;

// Builds the same 100,000 triangles twice, as 300,000 plain and 300,000 widened vertices, so both
// benchmarks draw identical shapes. The fixed starting state makes every run draw the same
// picture.
struct Triangles {
    std::vector<QVDrawPrimVertex> plain;
    std::vector<QVDrawPrimTexVertex> widened;
    Triangles() {
        std::uint32_t state = 7;
        const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
        for (std::uint32_t t = 0; t < kCalls * kPerCall; ++t) {
            // Corners start at 247 at most and reach 4 further, so every triangle stays inside the
            // 256-pixel target and none is clipped.
            const float x = static_cast<float>(next() % (kSide - 8)), y = static_cast<float>(next() % (kSide - 8));
            // The top byte is forced to FF, which makes every colour fully opaque; only the lower
            // 24 bits vary.
            const std::uint32_t colour = 0xFF000000u | (next() & 0xFFFFFFu);
            for (const auto& [dx, dy] : {std::pair{0.0f, 0.0f}, std::pair{4.0f, 0.0f}, std::pair{0.0f, 4.0f}}) {
                plain.push_back({x + dx, y + dy, 0.5f, colour});
                widened.push_back({x + dx, y + dy, 0.5f, colour, 0, 0});
            }
        }
    }
};

// Built on the first call and kept. Both benchmarks call it before their timed loop, so generating
// the vertices is not measured.
const Triangles& Scene() {
    static const Triangles triangles;
    return triangles;
}

gfx::IShell* HeadlessShell(PlatformWindowHandle) { return gfx::gl::CreateHeadlessShell(); }

// The renderer as the engine starts it, on a headless GL device, with the
// draw-prim effects read from the sample archive.
class Renderer {
public:
    // The order matters: the window backend must be set before the window is made, and the shell
    // factory before the device starts. A failing step returns early with up_ still false. The
    // object then still counts as constructed, so the destructor runs after a partial start too.
    Renderer() {
        if (!con_InitClientConsole()) return;
        sys_SetWindowBackend(&window_);
        WindowCreateInfo info;
        info.width = kSide;
        info.height = kSide;
        g_ClientGlobals.mainWindow = window_.CreateMainWindow(info);
        r_ResetRenderBridge();
        r_SetupRenderBridge(&g_RenderBridge);
        r_SetGfxShellFactory(HeadlessShell);
        con_Execute(con_GetClientConsole(), "Windowed 1");
        RenderInitRecord record{};
        record.mode.ScreenWidth = kSide;
        record.mode.ScreenHeight = kSide;
        record.mode.BitDepth = 32;
        record.window = g_ClientGlobals.mainWindow;
        if (!r_InitDevice(&record)) return;
        if (!GetFileMgr().AddTree(g_archive.c_str())) return;
        // The effects come out of the archive, so its tree has to be added first.
        up_ = r_DrawPrim().LoadEffects();
    }
    // The renderer goes down first, while its window and console still exist. The window backend
    // pointer is cleared here because window_ is destroyed right after this body, and the global
    // must not outlast it.
    ~Renderer() {
        r_ShutdownRenderer();
        r_SetGfxShellFactory(nullptr);
        r_ResetRenderBridge();
        g_ClientGlobals.mainWindow = 0;
        sys_SetWindowBackend(nullptr);
        con_TermClientConsole();
        GetFileMgr().Term();
    }
    bool IsUp() const { return up_; }

private:
    FakeWindowBackend window_;
    bool up_ = false;
};

// Waits until the GPU has finished all work issued before the fence. Without it the loop would
// time only the queueing of commands. The flush flag makes sure the fence itself is submitted, and
// any result other than S_NOTDONE, an error included, ends the wait.
void Finish(gfx::IQuery& fence) {
    fence.Issue(gfx::issue::END);
    std::uint32_t done = 0;
    while (fence.GetData(&done, 4, gfx::GETDATA_FLUSH) == gfx::S_NOTDONE) {
    }
}

// The started renderer's device, or null with the run skipped.
gfx::IDevice* StartedDevice(const Renderer& renderer, benchmark::State& state) {
    if (renderer.IsUp()) return r_GetDevice().GetDevice();
    state.SkipWithError("no GL 4.5 context or no sample archive");
    return nullptr;
}

void BM_DrawPrim(benchmark::State& state) {
    const Renderer renderer;
    gfx::IDevice* const started = StartedDevice(renderer, state);
    if (!started) return;
    gfx::IDevice& device = *started;
    CD3DDevice& d3d = r_GetDevice();
    gfx::IQuery* fence = nullptr;
    device.CreateQuery(gfx::QUERYTYPE_EVENT, &fence);
    CD3DDrawPrim& drawPrim = r_DrawPrim();
    const QVDrawPrimVertex* const vertices = Scene().plain.data();
    d3d.BeginScene();
    // One triangle is tried before timing starts, because the calls in the loop do not check their
    // results and a renderer that draws nothing would look very fast.
    const QVResult drawn = drawPrim.DrawTriangles(vertices, 1);
    d3d.EndScene();
    if (drawn != QV_OK) {
        fence->Release();
        state.SkipWithError("draw-prim does not draw");
        return;
    }
    for (auto _ : state) {
        d3d.BeginScene();
        drawPrim.BeginDrawPrim();
        for (std::uint32_t call = 0; call < kCalls; ++call) {
            // Each call takes the next 3000 vertices, so call 99 starts at vertex 297,000 and the
            // 100 calls cover the whole scene once.
            drawPrim.DrawTriangles(vertices + std::size_t{call} * kPerCall * 3, kPerCall);
        }
        drawPrim.EndDrawPrim();
        d3d.EndScene();
        Finish(*fence);
    }
    fence->Release();
}

void BM_DeviceReference(benchmark::State& state) {
    const Renderer renderer;
    gfx::IDevice* const started = StartedDevice(renderer, state);
    if (!started) return;
    gfx::IDevice& device = *started;
    CD3DDevice& d3d = r_GetDevice();
    CEffect* const effect = CDrawPrimEffects::Instance().GetEffect(0);
    // Must match the layout of QVDrawPrimTexVertex: position at byte 0, colour at 12, texture
    // coordinates at 16, 24 bytes in all.
    const gfx::VertexElement elements[] = {{0, 0, gfx::DECLTYPE_FLOAT3, 0, gfx::DECLUSAGE_POSITION, 0},
                                           {0, 12, gfx::DECLTYPE_D3DCOLOR, 0, gfx::DECLUSAGE_COLOR, 0},
                                           {0, 16, gfx::DECLTYPE_FLOAT2, 0, gfx::DECLUSAGE_TEXCOORD, 0},
                                           gfx::DeclEnd()};
    gfx::IVertexDeclaration* declaration = nullptr;
    gfx::IVertexBuffer* buffer = nullptr;
    gfx::IQuery* fence = nullptr;
    device.CreateVertexDeclaration(elements, &declaration);
    device.CreateVertexBuffer(kRingBytes, gfx::usage::DYNAMIC | gfx::usage::WRITEONLY, 0, gfx::POOL_DEFAULT, &buffer);
    device.CreateQuery(gfx::QUERYTYPE_EVENT, &fence);
    if (!effect || !declaration || !buffer || !fence) {
        state.SkipWithError("the reference could not be set up");
        return;
    }
    // 1000 triangles * 3 vertices * 24 bytes = 72,000 bytes.
    constexpr std::uint32_t kBatchBytes = kPerCall * 3 * sizeof(QVDrawPrimTexVertex);
    // Starting at the end makes the very first batch take the wrap branch, so the buffer is first
    // locked with DISCARD. The offset then carries over from one frame to the next.
    std::uint32_t offset = kRingBytes;
    const std::uint8_t* const vertices = reinterpret_cast<const std::uint8_t*>(Scene().widened.data());
    for (auto _ : state) {
        d3d.BeginScene();
        sp::mDrawPrimToClip = r_DrawPrimScreenTransform(kSide, kSide);
        r_SetTextureParam(CGlobalShaderTextures::Instance().GetWhite(), sp::tDrawPrimTexture);
        std::uint32_t passes = 0;
        effect->Begin(r_GetTechniqueId("Translucent"), 2, &passes);
        effect->BeginPass(0);
        // The triangles are flat, on screen and all at depth 0.5, so depth testing, depth writes
        // and culling are switched off.
        device.SetRenderState(gfx::RS_ZENABLE, 0);
        device.SetRenderState(gfx::RS_ZWRITEENABLE, 0);
        device.SetRenderState(gfx::RS_CULLMODE, gfx::CULL_NONE);
        device.SetVertexDeclaration(declaration);
        device.SetStreamSource(0, buffer, 0, sizeof(QVDrawPrimTexVertex));
        for (std::uint32_t call = 0; call < kCalls; ++call) {
            // NOOVERWRITE promises not to touch vertices the GPU may still be reading, which holds
            // while the offset only moves forward. After seven batches, 504,000 + 72,000 passes
            // the end, so DISCARD asks for fresh storage and the offset returns to 0. Neither kind
            // of lock has to wait for the GPU.
            std::uint32_t flags = gfx::lock::NOOVERWRITE;
            if (offset + kBatchBytes > kRingBytes) {
                offset = 0;
                flags = gfx::lock::DISCARD;
            }
            void* data = nullptr;
            buffer->Lock(offset, kBatchBytes, &data, flags);
            std::memcpy(data, vertices + std::size_t{call} * kBatchBytes, kBatchBytes);
            buffer->Unlock();
            // The start is given in vertices, not bytes: offset 72,000 / 24 is vertex 3000.
            device.DrawPrimitive(gfx::PT_TRIANGLELIST, offset / sizeof(QVDrawPrimTexVertex), kPerCall);
            offset += kBatchBytes;
        }
        // Unbinds the buffer so that the device does not keep it as a stream source between
        // frames.
        device.SetStreamSource(0, nullptr, 0, 0);
        effect->EndPass();
        effect->End();
        d3d.EndScene();
        Finish(*fence);
    }
    // The declaration is taken off the device before its last reference here is released.
    device.SetVertexDeclaration(nullptr);
    fence->Release();
    buffer->Release();
    declaration->Release();
}

// Setting a minimum time makes the library append it to the benchmark's name, which is why main
// looks the names up with a trailing slash.
BENCHMARK(BM_DrawPrim)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DeviceReference)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // The archive is looked for beside the executable, not in the working directory.
    g_archive = (std::filesystem::path(argv[0]).parent_path() / "Drossvale.qvar").string();
    return bench_Main(argc, argv, [](const TimeKeepingReporter& reporter) {
        bench_PrintRatioLine(
            "100 draw-prim calls of 1,000 triangles / the same straight on the device: %.2fx the time (goal <= 1.3x)",
            bench_TimeRatio(reporter.Time("BM_DrawPrim/"), reporter.Time("BM_DeviceReference/")));
    });
}

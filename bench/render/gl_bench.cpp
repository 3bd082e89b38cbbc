// 100,000 small triangles in 1,000 indexed draws with blend, cull and depth
// changes between them, through our GL device against the same calls in raw
// GL, both ending on a fence.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_times.h"
#include "platform/gfx/gl/gl_reference.h"
#include "platform/gfx/gl/gl_shell.h"

namespace {

// Draws one fixed set of triangles through two paths and reports the ratio of their times. Scene()
// builds the vertices and indices once, and both benchmarks upload those arrays and use the same
// two shader sources. BM_DeviceGL creates its objects and fixed state before the timed loop, then
// changes three render states ahead of each draw; BM_RawGL leaves the matching work to a
// ReferenceScene. Each iteration waits for completion, so the time covers execution as well as
// submission.
constexpr std::uint32_t kWidth = 256, kHeight = 256, kDraws = 1000, kPerDraw = 100;

// Constant 0 holds the scale in xy and the offset in zw, which turn pixel positions into clip
// space. The vertex's own w is ignored and 1.0 written instead.
const char kVertexShader[] = R"(#version 450
layout(location = 0) in vec4 position;
layout(location = 4) in vec4 colour;
layout(location = 0) out vec4 vColour;
uniform vec4 qv_constants[256];
void main() {
    vec4 c = qv_constants[0];
    gl_Position = vec4(position.x * c.x + c.z, position.y * c.y + c.w, position.z, 1.0);
    vColour = colour;
}
)";

const char kPixelShader[] = R"(#version 450
layout(location = 0) in vec4 vColour;
layout(location = 0) out vec4 fragColour;
void main() { fragColour = vColour; }
)";

// 28 bytes: position at 0, colour at 16 and texture coordinates at 20. The vertex declaration in
// BM_DeviceGL repeats these offsets, so a change here must be made there too. The shaders don't
// read u and v.
struct Vertex {
    float x, y, z, w;
    std::uint32_t colour;
    float u, v;
};

// Small triangles (a few pixels each) scattered over the target.
struct Geometry {
    std::vector<Vertex> vertices;
    std::vector<std::uint16_t> indices;
    Geometry() {
        std::uint32_t state = 7;
        // The fixed seed and unsigned wraparound give the same sequence on each run, so both paths
        // and repeated runs draw the same triangles.
        const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
        for (std::uint32_t t = 0; t < 20000; ++t) {
            // Corners start at 0 to 247 and the triangle adds 5, so the largest coordinate is 252
            // and nothing leaves the 256 x 256 target.
            const float x = static_cast<float>(next() % (kWidth - 8)), y = static_cast<float>(next() % (kHeight - 8));
            const float z = static_cast<float>(next() % 1000) / 1000.0f;
            const std::uint32_t colour = 0xFF000000u | (next() & 0xFFFFFFu);
            vertices.push_back({x, y, z, 1, colour, 0, 0});
            vertices.push_back({x + 5, y, z, 1, colour, 0, 0});
            vertices.push_back({x, y + 5, z, 1, colour, 0, 0});
        }
        // 100,000 triangles over the 20,000 made, in index order.
        for (std::uint32_t t = 0; t < kDraws * kPerDraw; ++t) {
            // Sixteen bits are enough because the highest index is 19,999 * 3 + 2 = 59,999. More
            // than 21,845 distinct triangles would overflow it. The modulo makes the list go
            // through the 20,000 triangles five times.
            const std::uint16_t base = static_cast<std::uint16_t>((t % 20000) * 3);
            indices.push_back(base);
            indices.push_back(static_cast<std::uint16_t>(base + 1));
            indices.push_back(static_cast<std::uint16_t>(base + 2));
        }
    }
};

// Built on the first call, which both benchmarks make during setup, so generating the geometry
// stays out of the timed loops.
const Geometry& Scene() {
    static const Geometry geometry;
    return geometry;
}

void BM_DeviceGL(benchmark::State& state) {
    gfx::IShell* const shell = gfx::gl::CreateHeadlessShell();
    if (!shell) {
        state.SkipWithError("no GL 4.5 context");
        return;
    }
    gfx::PresentParameters parameters;
    parameters.backBufferWidth = kWidth;
    parameters.backBufferHeight = kHeight;
    parameters.backBufferFormat = gfx::FMT_A8R8G8B8;
    parameters.windowed = true;
    // The depth buffer gives the changes of RS_ZFUNC in the loop something to act on.
    parameters.enableAutoDepthStencil = true;
    parameters.autoDepthStencilFormat = gfx::FMT_D24S8;
    gfx::IDevice* device = nullptr;
    shell->CreateDevice(0, gfx::DEVTYPE_HAL, 0, 0, &parameters, &device);
    gfx::IVertexShader* vs = nullptr;
    gfx::IPixelShader* ps = nullptr;
    // The size leaves out the literal's terminating null.
    device->CreateVertexShader(kVertexShader, sizeof(kVertexShader) - 1, &vs);
    device->CreatePixelShader(kPixelShader, sizeof(kPixelShader) - 1, &ps);
    const gfx::VertexElement elements[] = {{0, 0, gfx::DECLTYPE_FLOAT4, 0, gfx::DECLUSAGE_POSITION, 0},
                                           {0, 16, gfx::DECLTYPE_D3DCOLOR, 0, gfx::DECLUSAGE_COLOR, 0},
                                           {0, 20, gfx::DECLTYPE_FLOAT2, 0, gfx::DECLUSAGE_TEXCOORD, 0},
                                           gfx::DeclEnd()};
    gfx::IVertexDeclaration* declaration = nullptr;
    device->CreateVertexDeclaration(elements, &declaration);
    gfx::IVertexBuffer* vertices = nullptr;
    gfx::IIndexBuffer* indices = nullptr;
    const std::uint32_t vertexBytes = static_cast<std::uint32_t>(Scene().vertices.size() * sizeof(Vertex));
    const std::uint32_t indexBytes = static_cast<std::uint32_t>(Scene().indices.size() * 2);
    device->CreateVertexBuffer(vertexBytes, gfx::usage::WRITEONLY, 0, gfx::POOL_MANAGED, &vertices);
    device->CreateIndexBuffer(indexBytes, gfx::usage::WRITEONLY, gfx::FMT_INDEX16, gfx::POOL_MANAGED, &indices);
    void* data = nullptr;
    vertices->Lock(0, 0, &data, 0);
    std::memcpy(data, Scene().vertices.data(), vertexBytes);
    vertices->Unlock();
    indices->Lock(0, 0, &data, 0);
    std::memcpy(data, Scene().indices.data(), indexBytes);
    indices->Unlock();
    // Maps pixels to clip space with y flipped: (0, 0) becomes (-1, 1), (128, 128) the centre and
    // (256, 256) becomes (1, -1).
    const float scale[4] = {2.0f / kWidth, -2.0f / kHeight, -1, 1};
    device->SetVertexShaderConstantF(0, scale, 1);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, vertices, 0, sizeof(Vertex));
    device->SetIndices(indices);
    // One plus one makes blending additive; these factors stay fixed while the loop only switches
    // blending on and off.
    device->SetRenderState(gfx::RS_SRCBLEND, gfx::BLEND_ONE);
    device->SetRenderState(gfx::RS_DESTBLEND, gfx::BLEND_ONE);
    gfx::IQuery* fence = nullptr;
    device->CreateQuery(gfx::QUERYTYPE_EVENT, &fence);
    for (auto _ : state) {
        device->BeginScene();
        for (std::uint32_t draw = 0; draw < kDraws; ++draw) {
            // The three states run on different periods, 2, 3 and 4 draws, so their combination
            // repeats every 12. Draw 0 has no blending, CULL_CCW and CMP_LESSEQUAL; draw 3 has
            // blending, CULL_CCW and CMP_ALWAYS.
            device->SetRenderState(gfx::RS_ALPHABLENDENABLE, draw & 1);
            device->SetRenderState(gfx::RS_CULLMODE, draw % 3 == 0 ? gfx::CULL_CCW : gfx::CULL_NONE);
            device->SetRenderState(gfx::RS_ZFUNC, draw & 2 ? gfx::CMP_ALWAYS : gfx::CMP_LESSEQUAL);
            // Each draw takes the next 300 indices: draw 1 starts at 300 and draw 999 at 299,700,
            // ending exactly at the list's 300,000. Draw 200 is back at the first triangle.
            device->DrawIndexedPrimitive(gfx::PT_TRIANGLELIST, 0, 0, static_cast<std::uint32_t>(Scene().vertices.size()),
                                         draw * kPerDraw * 3, kPerDraw);
        }
        device->EndScene();
        fence->Issue(gfx::issue::END);
        std::uint32_t done = 0;
        // Polling inside the timed iteration keeps unfinished work from spilling into the next
        // one. Any result other than S_NOTDONE ends the wait.
        while (fence->GetData(&done, 4, gfx::GETDATA_FLUSH) == gfx::S_NOTDONE) {
        }
    }
    fence->Release();
    // The bindings are cleared before the references are dropped, so the device is not left bound
    // to objects being released. The device goes after the objects made from it, and the shell
    // last.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetVertexDeclaration(nullptr);
    vertices->Release();
    indices->Release();
    declaration->Release();
    vs->Release();
    ps->Release();
    device->Release();
    shell->Release();
}

void BM_RawGL(benchmark::State& state) {
    // The vertex argument is a size in bytes, but the index argument is a count of indices.
    const auto scene = gfx::gl::ReferenceScene::Create(
        kWidth, kHeight, Scene().vertices.data(), static_cast<std::uint32_t>(Scene().vertices.size() * sizeof(Vertex)),
        Scene().indices.data(), static_cast<std::uint32_t>(Scene().indices.size()), kVertexShader, kPixelShader);
    if (!scene) {
        state.SkipWithError("no GL 4.5 context");
        return;
    }
    for (auto _ : state) {
        scene->Draw(kDraws, kPerDraw);
        scene->Finish();
    }
}

BENCHMARK(BM_DeviceGL)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RawGL)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    return bench_Main(argc, argv, [](const TimeKeepingReporter& reporter) {
        // MinTime adds a "/min_time" suffix to the registered names, so both lookups end in a
        // slash. The device's time comes first: 3 ms against 2 ms would be 1.5x, right at the
        // goal.
        bench_PrintRatioLine("1,000 draws of 100 triangles, our GL device / raw GL: %.2fx the time (goal <= 1.5x)",
                             bench_TimeRatio(reporter.Time("BM_DeviceGL/"), reporter.Time("BM_RawGL/")));
    });
}

/*
 * Checks the recording implementation of the gfx interfaces: scripted adapters, failures, lost
 * devices, query timing and effects, plus one matrix helper. A test fills a recording::Script and
 * passes it to CreateShell, then makes devices from that shell, or uses the RecordingDevice
 * fixture's device_ and shell_. Results are judged by return codes, by states read back, and by
 * what the recording keeps: the call log, the live objects and the release report. Many tests run
 * tables of calls against one shared shell or device, so what an early row leaves behind is seen
 * by later ones.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/gfx_owned.h"
#include "support/device_contract.h"
#include "support/gfx_test_util.h"

namespace {

using namespace gfx;
using gfx_test::RecordingDevice;

// The call is a plain function pointer, so a row's lambda must not capture; the shell under test
// comes in as the argument.
struct EnumerationCase {
    const char* name;
    Result (*call)(IShell*);
    Result expected;
};

TEST(GfxRecordingShell, EnumeratesItsScriptedAdapters) {
    recording::Script script = recording::DefaultScript();
    script.adapters[0].modes.push_back({1600, 1200, 60, FMT_R5G6B5});
    // The two lists act separately. R5G6B5 is barred only as a display format, so its mode is
    // still counted below while CheckDeviceType refuses it.
    script.unsupportedFormats = {FMT_NVDB, FMT_D24X4S4};
    script.unsupportedDisplayFormats = {FMT_R5G6B5};
    // The limit is inclusive: 4 samples are accepted further down and 8 are refused.
    script.maxMultisample = 4;
    IShell* const shell = recording::CreateShell(script);
    EXPECT_EQ(shell->GetAdapterCount(), 1u);
    // The extra R5G6B5 mode does not enter this count, because modes are counted and indexed per
    // format. Eight modes mean indices 0 to 7, which is why 7 succeeds here and 8 is the first
    // table row's failure.
    EXPECT_EQ(shell->GetAdapterModeCount(0, FMT_X8R8G8B8), 8u);
    EXPECT_EQ(shell->GetAdapterModeCount(0, FMT_R5G6B5), 1u);
    DisplayMode mode;
    ASSERT_EQ(shell->EnumAdapterModes(0, FMT_X8R8G8B8, 7, &mode), OK);
    EXPECT_EQ(mode.width, 1280u);
    EXPECT_EQ(mode.refreshRate, 75u);

    const EnumerationCase cases[] = {
        {"mode past the last", [](IShell* s) { DisplayMode m; return s->EnumAdapterModes(0, FMT_X8R8G8B8, 8, &m); }, ERR_INVALIDCALL},
        {"second adapter", [](IShell* s) { DisplayMode m; return s->GetAdapterDisplayMode(1, &m); }, ERR_INVALIDCALL},
        {"reference device", [](IShell* s) { Caps c; return s->GetDeviceCaps(0, DEVTYPE_REF, &c); }, ERR_INVALIDCALL},
        {"X8R8G8B8 display", [](IShell* s) { return s->CheckDeviceType(0, DEVTYPE_HAL, FMT_X8R8G8B8, FMT_X8R8G8B8, false); }, OK},
        {"R5G6B5 display", [](IShell* s) { return s->CheckDeviceType(0, DEVTYPE_HAL, FMT_R5G6B5, FMT_R5G6B5, false); }, ERR_NOTAVAILABLE},
        {"D24S8 depth", [](IShell* s) {
             return s->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, usage::DEPTHSTENCIL, RTYPE_SURFACE, FMT_D24S8); }, OK},
        {"D24X4S4 depth", [](IShell* s) {
             return s->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, usage::DEPTHSTENCIL, RTYPE_SURFACE, FMT_D24X4S4); },
         ERR_NOTAVAILABLE},
        {"colour format as depth", [](IShell* s) {
             // A8R8G8B8 is in neither unsupported list; it is refused because the depth-stencil
             // usage needs a depth format.
             return s->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_X8R8G8B8, usage::DEPTHSTENCIL, RTYPE_SURFACE, FMT_A8R8G8B8); },
         ERR_NOTAVAILABLE},
        {"NVDB", [](IShell* s) { return s->CheckDeviceFormat(0, DEVTYPE_HAL, FMT_A8R8G8B8, 0, RTYPE_SURFACE, FMT_NVDB); },
         ERR_NOTAVAILABLE},
        {"4 samples", [](IShell* s) {
             return s->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, false, static_cast<MultisampleType>(4), nullptr); },
         OK},
        {"8 samples", [](IShell* s) {
             return s->CheckDeviceMultiSampleType(0, DEVTYPE_HAL, FMT_X8R8G8B8, false, static_cast<MultisampleType>(8), nullptr); },
         ERR_NOTAVAILABLE},
    };
    for (const EnumerationCase& c : cases) EXPECT_EQ(c.call(shell), c.expected) << c.name;
    // Relies on the 8-sample row being last in the table, so a row added after it changes this
    // text. The logged arguments are adapter 0, DEVTYPE_HAL as 1, FMT_X8R8G8B8 as 22, windowed as
    // 0 and the 8 samples; the null output pointer is not among them.
    EXPECT_EQ(recording::CallLog(shell).back(), "CheckDeviceMultiSampleType(0, 1, 22, 0, 8) = " + std::to_string(ERR_NOTAVAILABLE));
    shell->Release();
    EXPECT_EQ(HeldObjectCount(), 0u);
}

// Tries are counted from 1 for each method name, and a failed try counts too: CreateTexture fails
// on tries 2 and 3 and works again on try 4.
TEST(GfxRecordingShell, CreationFailsOnItsScriptedTries) {
    recording::Script script = recording::DefaultScript();
    script.failingTries["CreateDevice"] = {1};
    // Only CreateDevice gets its own failure code. CreateTexture has no entry here, so its
    // scripted failures return ERR_OUTOFVIDEOMEMORY.
    script.failureResults["CreateDevice"] = ERR_NOTAVAILABLE;
    script.failingTries["CreateTexture"] = {2, 3};
    IShell* const shell = recording::CreateShell(script);
    PresentParameters parameters = gfx_test::WindowedParameters();
    IDevice* device = nullptr;
    EXPECT_EQ(shell->CreateDevice(0, DEVTYPE_HAL, 0, 0, &parameters, &device), ERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    ASSERT_EQ(shell->CreateDevice(0, DEVTYPE_HAL, 0, 0, &parameters, &device), OK);
    const Result expected[] = {OK, ERR_OUTOFVIDEOMEMORY, ERR_OUTOFVIDEOMEMORY, OK};
    for (const Result result : expected) {
        // Starts null on each pass, so the check below shows that a failed create leaves no
        // pointer behind and a good one fills it.
        ITexture* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture), result);
        EXPECT_EQ(texture != nullptr, result == OK);
        if (texture) texture->Release();
    }
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(shell->Release(), 0u);
}

// The lost-device cycle around a default-pool buffer that is still alive.
TEST_F(RecordingDevice, LostDeviceResetsOnlyOnceDefaultPoolObjectsAreGone) {
    IVertexBuffer* ring = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(512, usage::DYNAMIC | usage::WRITEONLY, 0, POOL_DEFAULT, &ring), OK);
    // The managed buffer stays alive through the whole cycle, including the successful reset,
    // which shows that only the default-pool ring stands in the way.
    IVertexBuffer* managed = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(64, usage::WRITEONLY, 0, POOL_MANAGED, &managed), OK);
    // The 2 is the number of polls that still answer ERR_DEVICELOST; the third answers
    // ERR_DEVICENOTRESET. The Present between polls 1 and 2 fails as well but does not use up a
    // poll.
    recording::LoseDevice(device_, 2);
    PresentParameters parameters = gfx_test::WindowedParameters(80, 60);
    // The parameters are passed to each call because captureless lambdas are needed for the
    // function pointer; only reset reads them.
    struct Step {
        const char* name;
        Result expected;
        Result (*call)(IDevice*, PresentParameters*);
    };
    const auto poll = [](IDevice* d, PresentParameters*) { return d->TestCooperativeLevel(); };
    const auto reset = [](IDevice* d, PresentParameters* p) { return d->Reset(p); };
    const auto present = [](IDevice* d, PresentParameters*) { return d->Present(nullptr, nullptr, 0, nullptr); };
    // The rows are one sequence on one device and cannot be reordered. The refused reset must
    // leave the device waiting for a reset, which the last poll confirms.
    const Step lost[] = {
        {"poll 1", ERR_DEVICELOST, poll},  {"present while lost", ERR_DEVICELOST, present},
        {"poll 2", ERR_DEVICELOST, poll},  {"poll 3", ERR_DEVICENOTRESET, poll},
        {"reset with the ring alive", ERR_INVALIDCALL, reset}, {"still not reset", ERR_DEVICENOTRESET, poll},
    };
    for (const Step& step : lost) EXPECT_EQ(step.call(device_, &parameters), step.expected) << step.name;
    // This must be the last reference: the count has to reach 0 before the reset in the next table
    // can succeed.
    EXPECT_EQ(ring->Release(), 0u);
    const Step restored[] = {
        {"reset", OK, reset}, {"poll", OK, poll}, {"present", OK, present},
    };
    for (const Step& step : restored) EXPECT_EQ(step.call(device_, &parameters), step.expected) << step.name;
    Viewport viewport;
    ASSERT_EQ(device_->GetViewport(&viewport), OK);
    // The reset took the 80x60 parameters, and the viewport follows the new back buffer width.
    EXPECT_EQ(viewport.width, 80u);
    managed->Release();
}

// The device is not lost here, yet the same rule holds. CreateRenderTarget takes no pool argument,
// but its surface blocks Reset just as a default-pool buffer does, and the same parameters pass
// once it is released.
TEST_F(RecordingDevice, ResetWhileARenderTargetLivesIsRefused) {
    ISurface* target = nullptr;
    ASSERT_EQ(device_->CreateRenderTarget(16, 16, FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, false, &target), OK);
    PresentParameters parameters = gfx_test::WindowedParameters();
    EXPECT_EQ(device_->Reset(&parameters), ERR_INVALIDCALL);
    target->Release();
    EXPECT_EQ(device_->Reset(&parameters), OK);
}

// As the GL backend does: stretches stay inside both surfaces and write into
// render targets only; readbacks come from render targets.
TEST_F(RecordingDevice, StretchesAndReadbacksKeepTheTargetRules) {
    ITexture* target = nullptr;
    ITexture* plain = nullptr;
    ISurface* depth = nullptr;
    ISurface* copy = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, usage::RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &target), OK);
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_DEFAULT, &plain), OK);
    ASSERT_EQ(device_->CreateDepthStencilSurface(8, 8, FMT_D24S8, MULTISAMPLE_NONE, 0, true, &depth), OK);
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(8, 8, FMT_A8R8G8B8, POOL_SYSTEMMEM, &copy), OK);
    ISurface* targetLevel = nullptr;
    ISurface* plainLevel = nullptr;
    ISurface* back = nullptr;
    // Each surface fetched here and from GetBackBuffer carries a reference of its own, which the
    // loop at the end gives back.
    target->GetSurfaceLevel(0, &targetLevel);
    plain->GetSurfaceLevel(0, &plainLevel);
    device_->GetBackBuffer(0, 0, BACKBUFFER_TYPE_MONO, &back);
    // Right and bottom edges are exclusive, so {0, 0, 8, 8} exactly covers an 8x8 surface and 9 is
    // one column too far. The empty rectangle has left and right both at 2, giving width 0
    // although its height is 2.
    const Rect inside{0, 0, 8, 8}, outside{0, 0, 9, 8}, empty{2, 2, 2, 4};
    struct Case {
        const char* name;
        ISurface* from;
        const Rect* fromRect;
        ISurface* to;
        const Rect* toRect;
        Result expected;
    };
    // Each refused row breaks a single rule and keeps the rest valid, so its ERR_INVALIDCALL can
    // be traced to that rule. A null rectangle stands for the whole surface.
    const Case cases[] = {
        {"screen into a target", back, &inside, targetLevel, nullptr, OK},
        {"a rectangle past the source", targetLevel, &outside, back, nullptr, ERR_INVALIDCALL},
        {"an empty destination rectangle", back, nullptr, targetLevel, &empty, ERR_INVALIDCALL},
        {"into a texture that is no target", back, nullptr, plainLevel, nullptr, ERR_INVALIDCALL},
        {"from a depth surface", depth, nullptr, targetLevel, nullptr, ERR_INVALIDCALL},
    };
    for (const Case& c : cases) EXPECT_EQ(device_->StretchRect(c.from, c.fromRect, c.to, c.toRect, TEXF_POINT), c.expected) << c.name;
    EXPECT_EQ(device_->GetRenderTargetData(targetLevel, copy), OK);
    EXPECT_EQ(device_->GetRenderTargetData(plainLevel, copy), ERR_INVALIDCALL) << "not a render target";
    // The list type is spelled out because the pointers are of different interface types, from
    // which the loop could not deduce a common one. Level surfaces go before the textures they
    // belong to.
    for (ICounted* object : std::initializer_list<ICounted*>{back, plainLevel, targetLevel, copy, depth, plain, target}) {
        object->Release();
    }
}

// Runs the same polls for a delay of 30 ms and for -1, which means the event never finishes.
TEST(GfxRecordingQuery, EventIsDoneAfterItsScriptedDelay) {
    std::uint64_t now = 1000;
    for (const std::int64_t delay : {std::int64_t{30}, std::int64_t{-1}}) {
        recording::Script script = recording::DefaultScript();
        // The clock reads the test's variable by reference, so assigning to now moves the device's
        // time without waiting. The variable is declared outside the loop and so outlives each
        // shell that reads it.
        script.clock = [&now] { return now; };
        script.queryDoneAfterMs = delay;
        IShell* const shell = recording::CreateShell(script);
        PresentParameters parameters = gfx_test::WindowedParameters();
        IDevice* device = nullptr;
        ASSERT_EQ(shell->CreateDevice(0, DEVTYPE_HAL, 0, 0, &parameters, &device), OK);
        IQuery* query = nullptr;
        ASSERT_EQ(device->CreateQuery(QUERYTYPE_EVENT, &query), OK);
        std::uint32_t done = 0;
        EXPECT_EQ(query->GetData(&done, 4, GETDATA_FLUSH), OK) << "nothing issued is nothing pending";
        ASSERT_EQ(query->Issue(issue::END), OK);
        const struct {
            std::uint64_t at;
            // END is issued at 1000, so a delay of 30 falls due at 1030: 1029 is still pending and
            // 1030 is done. With -1 even 100000 is pending.
            Result expected;
        } polls[] = {{1000, S_NOTDONE}, {1029, S_NOTDONE}, {1030, delay < 0 ? S_NOTDONE : OK}, {100000, delay < 0 ? S_NOTDONE : OK}};
        for (const auto& poll : polls) {
            now = poll.at;
            // Cleared before each poll so that a 1 left by an earlier finished poll cannot satisfy
            // the check below.
            done = 0;
            EXPECT_EQ(query->GetData(&done, 4, GETDATA_FLUSH), poll.expected) << delay << " at " << poll.at;
            if (poll.expected == OK) {
                EXPECT_EQ(done, 1u);
                // Issues the event again so that the next poll tests a fresh wait. After the
                // success at 1030 the new event falls due at 1060, well before the poll at 100000.
                ASSERT_EQ(query->Issue(issue::END), OK);
            }
        }
        query->Release();
        device->Release();
        shell->Release();
        // Puts the clock back so the second delay starts from the same 1000 that the poll times
        // are based on.
        now = 1000;
    }
}

TEST_F(RecordingDevice, ReferencesFollowGetAndBindingRules) { gfx_test::ExpectReferenceRules(device_, shell_); }

// There is no expected result, since each row must return ERR_INVALIDCALL. Rows share one device,
// so a row that creates an object has to release it before returning.
struct InvalidCase {
    const char* name;
    Result (*call)(IDevice*);
};

TEST_F(RecordingDevice, InvalidCallsAreRefusedAndChangeNothing) {
    // Several rows sit just past a limit. An 8x8 texture has the four levels 8, 4, 2 and 1, so
    // asking for 5 fails; a viewport at x 60 with width 8 ends at 68 on a target 64 wide.
    const InvalidCase cases[] = {
        {"render state 1", [](IDevice* d) { return d->SetRenderState(static_cast<RenderState>(1), 0); }},
        {"render state 300", [](IDevice* d) { return d->SetRenderState(static_cast<RenderState>(300), 0); }},
        {"sampler 16", [](IDevice* d) { return d->SetSamplerState(16, SAMP_MAGFILTER, TEXF_LINEAR); }},
        {"sampler state 0", [](IDevice* d) { return d->SetSamplerState(0, static_cast<SamplerState>(0), 1); }},
        {"texture stage 16", [](IDevice* d) { return d->SetTexture(16, nullptr); }},
        {"nested lock", [](IDevice* d) {
             IVertexBuffer* b;
             d->CreateVertexBuffer(32, 0, 0, POOL_MANAGED, &b);
             void* data;
             b->Lock(0, 0, &data, 0);
             const Result r = b->Lock(0, 0, &data, 0);
             // One Unlock is enough, because the refused second Lock does not add a lock of its
             // own.
             b->Unlock();
             b->Release();
             return r;
         }},
        {"unlock without a lock", [](IDevice* d) {
             IIndexBuffer* b;
             d->CreateIndexBuffer(32, 0, FMT_INDEX16, POOL_MANAGED, &b);
             // Unlock's result is kept before Release, since the buffer may not be touched after
             // its last reference is gone.
             const Result r = b->Unlock();
             b->Release();
             return r;
         }},
        {"lock past the end", [](IDevice* d) {
             IVertexBuffer* b;
             d->CreateVertexBuffer(32, 0, 0, POOL_MANAGED, &b);
             void* data;
             // Offset 16 plus 17 bytes ends at 33, one byte past the 32-byte buffer.
             const Result r = b->Lock(16, 17, &data, 0);
             b->Release();
             return r;
         }},
        {"lock a static default-pool texture", [](IDevice* d) {
             ITexture* t;
             d->CreateTexture(8, 8, 1, 0, FMT_A8R8G8B8, POOL_DEFAULT, &t);
             LockedRect locked;
             // The texture was created without usage::DYNAMIC, and in the default pool that makes
             // it unlockable.
             const Result r = t->LockRect(0, &locked, nullptr, 0);
             t->Release();
             return r;
         }},
        {"levels beyond the chain", [](IDevice* d) { ITexture* t; return d->CreateTexture(8, 8, 5, 0, FMT_A8R8G8B8, POOL_MANAGED, &t); }},
        {"managed render target", [](IDevice* d) {
             ITexture* t;
             return d->CreateTexture(8, 8, 1, usage::RENDERTARGET, FMT_A8R8G8B8, POOL_MANAGED, &t);
         }},
        {"texture wider than the caps", [](IDevice* d) {
             ITexture* t;
             // The oversized sides in these rows are fixed numbers, not taken from the caps.
             // Raising the caps to 4097 or more would make this row succeed and leave its texture
             // alive.
             return d->CreateTexture(4097, 1, 1, usage::RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &t);
         }},
        {"cube larger than the caps", [](IDevice* d) {
             ICubeTexture* t;
             return d->CreateCubeTexture(32767, 1, usage::RENDERTARGET, FMT_A16B16G16R16F, POOL_DEFAULT, &t);
         }},
        {"render target taller than the caps", [](IDevice* d) {
             ISurface* s;
             return d->CreateRenderTarget(1, 4097, FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, false, &s);
         }},
        {"depth surface wider than the caps", [](IDevice* d) {
             ISurface* s;
             return d->CreateDepthStencilSurface(40000, 16, FMT_D24S8, MULTISAMPLE_NONE, 0, true, &s);
         }},
        {"end scene outside a scene", [](IDevice* d) { return d->EndScene(); }},
        {"draw outside a scene", [](IDevice* d) { return d->DrawPrimitive(PT_TRIANGLELIST, 0, 1); }},
        {"clear with rects but no count", [](IDevice* d) { const Rect r{}; return d->Clear(0, &r, clear::TARGET, 0, 1, 0); }},
        {"viewport beyond the target", [](IDevice* d) { const Viewport v{60, 0, 8, 8, 0, 1}; return d->SetViewport(&v); }},
        {"no render target", [](IDevice* d) { return d->SetRenderTarget(0, nullptr); }},
        {"declaration with a bad type", [](IDevice* d) {
             // The third member, 40, is the element type being refused; the list is still closed
             // by DeclEnd() so that nothing else is wrong with it.
             const VertexElement elements[] = {{0, 0, 40, 0, DECLUSAGE_POSITION, 0}, DeclEnd()};
             IVertexDeclaration* declaration;
             return d->CreateVertexDeclaration(elements, &declaration);
         }},
    };
    std::uint32_t cull = 0;
    for (const InvalidCase& c : cases) EXPECT_EQ(c.call(device_), ERR_INVALIDCALL) << c.name;
    // The state, viewport and live-object checks run once after the whole table, so a failure here
    // says that some row left a trace but not which one.
    ASSERT_EQ(device_->GetRenderState(RS_CULLMODE, &cull), OK);
    EXPECT_EQ(cull, static_cast<std::uint32_t>(CULL_CCW));
    Viewport viewport;
    device_->GetViewport(&viewport);
    EXPECT_EQ(viewport.x, 0u);
    EXPECT_EQ(viewport.width, 64u);
    // Also catches a create row that wrongly succeeded, because those rows never release what they
    // get.
    EXPECT_TRUE(recording::LiveObjects(device_).empty());
}

// The counterpart of the refused sizes: a side exactly equal to the cap must work. Width is tried
// on a texture and height on a depth surface, with the other side kept at 1.
TEST_F(RecordingDevice, TheLargestSidesTheCapsPromiseAreMade) {
    Caps caps;
    ASSERT_EQ(device_->GetDeviceCaps(&caps), OK);
    ITexture* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(caps.maxTextureWidth, 1, 1, usage::RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &texture), OK);
    texture->Release();
    ISurface* depth = nullptr;
    ASSERT_EQ(device_->CreateDepthStencilSurface(1, caps.maxTextureHeight, FMT_D24S8, MULTISAMPLE_NONE, 0, true, &depth), OK);
    depth->Release();
}

TEST_F(RecordingDevice, InvalidCallsKeepStatesBindingsAndCounts) { gfx_test::ExpectInvalidCallsChangeNothing(device_); }

TEST_F(RecordingDevice, StatesReadBackAndResetRestoresDefaults) {
    std::uint32_t value = 0;
    const std::pair<RenderState, std::uint32_t> defaults[] = {
        {RS_ZENABLE, 1}, {RS_CULLMODE, CULL_CCW}, {RS_ZFUNC, CMP_LESSEQUAL}, {RS_SRCBLEND, BLEND_ONE},
        {RS_STENCILMASK, 0xFFFFFFFFu}, {RS_COLORWRITEENABLE, 0xF}, {RS_DEPTHBIAS, 0}, {RS_CCW_STENCILFUNC, CMP_ALWAYS}};
    // Runs before any state is set, so these are the values a new device starts with.
    for (const auto& [state, expected] : defaults) {
        ASSERT_EQ(device_->GetRenderState(state, &value), OK);
        EXPECT_EQ(value, expected) << state;
    }
    ASSERT_EQ(device_->SetRenderState(RS_CULLMODE, CULL_NONE), OK);
    ASSERT_EQ(device_->SetSamplerState(3, SAMP_MIPFILTER, TEXF_LINEAR), OK);
    device_->GetRenderState(RS_CULLMODE, &value);
    EXPECT_EQ(value, static_cast<std::uint32_t>(CULL_NONE));
    device_->GetSamplerState(3, SAMP_MIPFILTER, &value);
    EXPECT_EQ(value, static_cast<std::uint32_t>(TEXF_LINEAR));
    PresentParameters parameters = gfx_test::WindowedParameters();
    // Reset succeeds on a device that was never lost, and it puts both render states and sampler
    // states back to their defaults.
    ASSERT_EQ(device_->Reset(&parameters), OK);
    device_->GetRenderState(RS_CULLMODE, &value);
    EXPECT_EQ(value, static_cast<std::uint32_t>(CULL_CCW));
    device_->GetSamplerState(3, SAMP_MIPFILTER, &value);
    EXPECT_EQ(value, static_cast<std::uint32_t>(TEXF_NONE));
}

// Two devices share one shell, which shows what is kept per device (states, live objects) and what
// is kept per shell (call log, release report).
TEST(GfxRecordingDevice, LeaksAreListedWhenTheDeviceGoes) {
    IShell* const shell = recording::CreateShell(recording::DefaultScript());
    PresentParameters parameters = gfx_test::WindowedParameters();
    IDevice* first = nullptr;
    IDevice* second = nullptr;
    ASSERT_EQ(shell->CreateDevice(0, DEVTYPE_HAL, 0, 0, &parameters, &first), OK);
    ASSERT_EQ(shell->CreateDevice(0, DEVTYPE_HAL, 0, 0, &parameters, &second), OK);
    ITexture* leaked = nullptr;
    ASSERT_EQ(first->CreateTexture(32, 16, 1, usage::DYNAMIC, FMT_DXT1, POOL_DEFAULT, &leaked), OK);
    ASSERT_EQ(second->SetRenderState(RS_ZENABLE, 0), OK);
    // Starts at 9, which is neither the default 1 nor the 0 set on the other device, so the 1
    // checked below must have been read from the first device.
    std::uint32_t value = 9;
    first->GetRenderState(RS_ZENABLE, &value);
    EXPECT_EQ(value, 1u) << "devices keep their own state";
    EXPECT_EQ(recording::LiveObjects(first).size(), 1u);
    EXPECT_TRUE(recording::LiveObjects(second).empty());
    // The prefix is the device's number in creation order. This entry is still the last one
    // although first->GetRenderState ran after it, so that read is not logged.
    EXPECT_EQ(recording::CallLog(shell).back(), "[2] SetRenderState(7, 0) = 0");
    // Held only by a binding: no leak, and it ends with the device.
    IVertexBuffer* bound = nullptr;
    ASSERT_EQ(first->CreateVertexBuffer(64, 0, 0, POOL_MANAGED, &bound), OK);
    ASSERT_EQ(first->SetStreamSource(0, bound, 0, 16), OK);
    // The stream binding holds the one remaining reference.
    EXPECT_EQ(bound->Release(), 1u);
    // The count reaches 0 although the texture and the bound buffer are still alive, so neither
    // holds a reference to the device. The leaked pointer must not be used from here on.
    EXPECT_EQ(first->Release(), 0u);
    ASSERT_EQ(recording::ReleaseReport(shell).size(), 1u);
    // The text gives raw numbers: 827611204 is FMT_DXT1, the characters DXT1 packed into an
    // integer, and 0x200 is usage::DYNAMIC. The report is read from the shell, since the device is
    // already gone.
    EXPECT_EQ(recording::ReleaseReport(shell)[0],
              "device 1 leaked: Texture 32x16 levels 1 format 827611204 pool default usage 0x200");
    second->Release();
    shell->Release();
    EXPECT_EQ(HeldObjectCount(), 0u);
}

// Walks a scripted effect through its life: a failed and a good creation, lookups by index and
// name, then Begin, BeginPass, EndPass and End in that order.
TEST(GfxRecordingEffect, ScriptedPassesSetStatesAndEndRestoresThem) {
    recording::Script script = recording::DefaultScript();
    recording::Effect effect;
    effect.source = "fixture effect";
    recording::EffectParameter matrix{"mObjectToClip", PC_MATRIX_ROWS, PT_FLOAT, 4, 4, 0, PARAMETER_SHARED, {}, ""};
    recording::EffectParameter colour{"vColor", PC_VECTOR, PT_FLOAT, 1, 4, 0, 0, {{"InstanceParam", PT_BOOL, "", true}}, ""};
    // The order fixes the indices used below: 0 is mObjectToClip and 1 is vColor.
    effect.parameters = {matrix, colour};
    recording::EffectTechnique technique;
    technique.name = "Translucent";
    technique.annotations = {{"Fallback", PT_STRING, "simple.fx", false}};
    technique.passes = {{"P0", {{RS_CULLMODE, CULL_NONE}, {RS_ALPHABLENDENABLE, 1}}}};
    // IsParameterUsed answers from this list, so vColor counts as unused by the technique.
    technique.usedParameters = {"mObjectToClip"};
    effect.techniques = {technique};
    recording::Effect broken;
    broken.source = "broken";
    broken.compileError = "broken(3,7): error X3000: syntax error";
    script.effects = {effect, broken};
    IShell* const shell = recording::CreateShell(script);
    PresentParameters parameters = gfx_test::WindowedParameters();
    IDevice* device = nullptr;
    ASSERT_EQ(shell->CreateDevice(0, DEVTYPE_HAL, 0, 0, &parameters, &device), OK);

    IEffect* fx = nullptr;
    IBuffer* errors = nullptr;
    // The scripted effect is picked by its source text, and 6 is the length of "broken". The
    // scripted compile error comes back in the errors buffer.
    ASSERT_EQ(CreateEffect(device, "broken", 6, nullptr, FX_NOT_CLONEABLE, nullptr, &fx, &errors), ERR_FAIL);
    ASSERT_NE(errors, nullptr);
    EXPECT_STREQ(static_cast<const char*>(errors->GetBufferPointer()), "broken(3,7): error X3000: syntax error");
    errors->Release();
    ASSERT_EQ(CreateEffect(device, effect.source.data(), static_cast<std::uint32_t>(effect.source.size()), nullptr,
                           FX_NOT_CLONEABLE, nullptr, &fx, &errors),
              OK);
    // The variable still held the released buffer's address before the second call, so this shows
    // that a successful CreateEffect overwrites it with null.
    EXPECT_EQ(errors, nullptr);
    ASSERT_NE(fx->GetParameter(nullptr, 1), nullptr);
    EXPECT_EQ(fx->GetParameter(nullptr, 2), nullptr);
    ParameterDesc desc;
    ASSERT_EQ(fx->GetParameterDesc(fx->GetParameterByName(nullptr, "mObjectToClip"), &desc), OK);
    EXPECT_EQ(desc.parameterClass, PC_MATRIX_ROWS);
    bool instance = false;
    ASSERT_EQ(fx->GetBool(fx->GetAnnotationByName(fx->GetParameter(nullptr, 1), "InstanceParam"), &instance), OK);
    EXPECT_TRUE(instance);
    const EffectHandle translucent = fx->GetTechniqueByName("Translucent");
    const char* fallback = nullptr;
    ASSERT_EQ(fx->GetString(fx->GetAnnotationByName(translucent, "Fallback"), &fallback), OK);
    EXPECT_STREQ(fallback, "simple.fx");
    EXPECT_TRUE(fx->IsParameterUsed(fx->GetParameter(nullptr, 0), translucent));
    EXPECT_FALSE(fx->IsParameterUsed(fx->GetParameter(nullptr, 1), translucent));

    ASSERT_EQ(fx->SetTechnique(translucent), OK);
    std::uint32_t passes = 0;
    ASSERT_EQ(fx->Begin(&passes, 0), OK);
    EXPECT_EQ(passes, 1u);
    ASSERT_EQ(fx->BeginPass(0), OK);
    // A second BeginPass inside an open pass is refused and leaves that pass open, as the later
    // EndPass succeeds.
    EXPECT_EQ(fx->BeginPass(0), ERR_INVALIDCALL);
    std::uint32_t cull = 0;
    device->GetRenderState(RS_CULLMODE, &cull);
    EXPECT_EQ(cull, static_cast<std::uint32_t>(CULL_NONE));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The value is set while the pass is open and is followed by CommitChanges. Sixteen floats of
    // 4 bytes make the 64 bytes that the log entry below names.
    ASSERT_EQ(fx->SetValue(fx->GetParameter(nullptr, 0), identity, sizeof(identity)), OK);
    ASSERT_EQ(fx->CommitChanges(), OK);
    ASSERT_EQ(fx->EndPass(), OK);
    ASSERT_EQ(fx->End(), OK);
    device->GetRenderState(RS_CULLMODE, &cull);
    // Read only after both EndPass and End, so the test shows that the pass's state is undone by
    // then, not which of the two calls does it.
    EXPECT_EQ(cull, static_cast<std::uint32_t>(CULL_CCW));
    float back[16] = {};
    ASSERT_EQ(fx->GetValue(fx->GetParameter(nullptr, 0), back, sizeof(back)), OK);
    // The last of the 16 floats; the array began as zeros, so a 1 here means the copy reached the
    // end of the matrix.
    EXPECT_EQ(back[15], 1.0f);
    const std::vector<std::string>& log = recording::CallLog(shell);
    // Searches the whole log because other calls are made after SetValue. Effect entries carry no
    // device number.
    EXPECT_NE(std::find(log.begin(), log.end(), "Effect::SetValue(mObjectToClip, 64 bytes) = 0"), log.end());
    fx->Release();
    device->Release();
    shell->Release();
}

// The cells are filled row by row with 1 to 16, so m[r][c] is 4r + c + 1 and a transposed product
// gives different numbers.
TEST(GfxHelpers, PlaneTransformIsARowVectorTimesTheMatrix) {
    Matrix matrix;
    float value = 1;
    for (auto& row : matrix.m) {
        for (float& cell : row) cell = value++;
    }
    const Plane plane{1, 0, 2, -1};
    Plane out;
    PlaneTransform(&out, &plane, &matrix);
    // out_j = m[0][j] + 2 m[2][j] - m[3][j]
    EXPECT_FLOAT_EQ(out.a, 1 + 2 * 9 - 13);
    EXPECT_FLOAT_EQ(out.b, 2 + 2 * 10 - 14);
    EXPECT_FLOAT_EQ(out.d, 4 + 2 * 12 - 16);
}

}  // namespace

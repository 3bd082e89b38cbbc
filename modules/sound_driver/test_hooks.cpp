/*
 * Keeps one registered driver and a count of driver threads, and hands them out, with the number
 * of live memory blocks, through a constant table of function pointers.
 */
#include "modules/sound_driver/test_hooks.h"

#include <atomic>
#include <mutex>

#include "modules/sound_driver/driver_memory.h"
#include "modules/sound_driver/sound_sys.h"

namespace snddrv {
namespace {

std::mutex g_renderingLock;
CSoundSys* g_rendering = nullptr;
std::atomic<int> g_threads{0};

std::uint32_t Render(std::uint32_t ms, std::int16_t* out, std::uint32_t capacityFrames) {
    // The lock is held for the whole render, so ClearRenderingDriver cannot return while the
    // driver is still rendering here.
    std::lock_guard<std::mutex> hold(g_renderingLock);
    return g_rendering ? g_rendering->RenderLoopback(ms, out, capacityFrames) : 0;
}

std::uint32_t LiveBlocks() { return MemLiveBlocks(); }

std::uint32_t LiveThreads() { return static_cast<std::uint32_t>(g_threads.load()); }

constexpr SndDrvTestHooks kHooks = {&Render, &LiveBlocks, &LiveThreads};

}  // namespace

void SetRenderingDriver(CSoundSys* driver) {
    std::lock_guard<std::mutex> hold(g_renderingLock);
    g_rendering = driver;
}

void ClearRenderingDriver(CSoundSys* driver) {
    std::lock_guard<std::mutex> hold(g_renderingLock);
    // A driver that a later one has replaced leaves the newer registration alone.
    if (g_rendering == driver) g_rendering = nullptr;
}

void CountThread(int change) { g_threads.fetch_add(change); }

const SndDrvTestHooks* TestHooks() { return &kHooks; }

}  // namespace snddrv

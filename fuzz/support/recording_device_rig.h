// One recording device for a fuzzer's whole run, made at its first use.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/gfx/recording/recording_gfx.h"

namespace fuzz {

inline gfx::IDevice& RecordingDevice() {
    static gfx::IDevice* const device = [] {
        gfx::IShell* const shell = gfx::recording::CreateShell(gfx::recording::DefaultScript());
        gfx::IDevice* const made = gfx::recording::CreateSmallDevice(shell);
        if (!made) std::abort();
        return made;
    }();
    return *device;
}

// True while the device holds a vertex or index buffer.
inline bool HoldsBuffers(gfx::IDevice& device) {
    for (const std::string& live : gfx::recording::LiveObjects(&device)) {
        if (live.find("Buffer") != std::string::npos) return true;
    }
    return false;
}

}  // namespace fuzz

// A recording shell and device for the device-layer tests.
#pragma once

#include <gtest/gtest.h>

#include "platform/gfx/recording/recording_gfx.h"

namespace gfx_test {

// Gives device-layer tests a device whose calls are recorded: a parameter block for a small
// windowed mode, and a fixture that makes a shell from a script, then a device from that shell.
// SetUp starts with the default script; a test that needs another calls Start itself, which first
// drops the running pair. The log is read through the shell.
inline gfx::PresentParameters WindowedParameters(std::uint32_t width = 64, std::uint32_t height = 48) {
    gfx::PresentParameters parameters;
    parameters.backBufferWidth = width;
    parameters.backBufferHeight = height;
    parameters.backBufferFormat = gfx::FMT_A8R8G8B8;
    parameters.backBufferCount = 1;
    parameters.swapEffect = gfx::SWAPEFFECT_COPY;
    parameters.windowed = true;
    parameters.enableAutoDepthStencil = true;
    parameters.autoDepthStencilFormat = gfx::FMT_D24S8;
    parameters.flags = gfx::present::FLAG_DISCARD_DEPTHSTENCIL;
    return parameters;
}

class RecordingDevice : public ::testing::Test {
protected:
    void SetUp() override { Start(gfx::recording::DefaultScript()); }
    void TearDown() override { Stop(); }

    void Start(const gfx::recording::Script& script) {
        Stop();
        shell_ = gfx::recording::CreateShell(script);
        gfx::PresentParameters parameters = WindowedParameters();
        ASSERT_EQ(shell_->CreateDevice(0, gfx::DEVTYPE_HAL, 0, gfx::create::MIXED_VERTEXPROCESSING, &parameters, &device_),
                  gfx::OK);
    }
    void Stop() {
        // The device goes before the shell that made it. Nulling both pointers lets Stop run
        // again, as it does when Start is followed by TearDown.
        if (device_) device_->Release();
        if (shell_) shell_->Release();
        device_ = nullptr;
        shell_ = nullptr;
    }
    const std::vector<std::string>& Log() const { return gfx::recording::CallLog(shell_); }

    gfx::IShell* shell_ = nullptr;
    gfx::IDevice* device_ = nullptr;
};

}  // namespace gfx_test

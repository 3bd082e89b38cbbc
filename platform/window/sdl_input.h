// The input devices over SDL2, fed by the SDL window backend's event pump.
//
// - The keyboard and the mouse always exist, also without a display.
// - The keyboard: one push button per key, its instance the key's PS/2
//   set-1 scan code; auto-repeat is no change.
// - The mouse reads relative motion: while it is acquired SDL's relative
//   mode is on, so the pointer stays put and moving it would read as motion.
//   The wheel moves 120 per notch; buttons 0 to 4 are left, right, middle
//   and the two side buttons.
// - Joysticks and game controllers are opened at Start and listed once (no
//   hot-plugging): axes over SDL's -32768..32767, buttons, and hats as POVs.
// - A device can be acquired only while the window has the input focus
//   (as the backend's own focus tracking says); losing it takes every device
//   away. Joystick changes are therefore taken from SDL whatever its own
//   idea of the focus.
// - The Windows-style keys are kept in by a keyboard grab of the window.
// - The accessibility hotkeys have no counterpart here: their settings are
//   kept in memory, so the engine's save-and-restore order still holds.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window/platform_input.h"
#include "platform/window/sdl_window.h"

class SdlInputDevice;

class SdlInputBackend final : public IPlatformInput, public ISdlEventSink {
public:
    // Becomes the window backend's event sink for its life.
    explicit SdlInputBackend(SdlWindowBackend& window);
    ~SdlInputBackend() override;
    SdlInputBackend(const SdlInputBackend&) = delete;
    SdlInputBackend& operator=(const SdlInputBackend&) = delete;

    bool Start() override;
    void Stop() override;
    bool ListDevices(InputDeviceClass kind, std::vector<std::uint32_t>* ids) override;
    IPlatformInputDevice* CreateDevice(InputDeviceClass kind, std::uint32_t id) override;
    void SetKeyboardGrab(PlatformWindowHandle window, bool grab) override;
    bool IsMouseRelative() override;
    bool GetAccessibility(AccessibilityFeature feature, AccessibilitySetting* setting) override;
    bool SetAccessibility(AccessibilityFeature feature, const AccessibilitySetting& setting) override;

    void OnSdlEvent(const SDL_Event& event) override;

    // For the devices.
    bool HasInputFocus(PlatformWindowHandle window) const { return window_.HasInputFocus(window); }
    void Forget(SdlInputDevice* device);

private:
    SdlWindowBackend& window_;
    bool started_ = false;
    bool joysticksReady_ = false;
    std::vector<SdlInputDevice*> devices_;
    AccessibilitySetting accessibility_[3];
};

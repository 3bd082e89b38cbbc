// A scripted input system for tests: a keyboard and a mouse with the real
// object lists, and any controllers the test adds. The test presses and
// moves objects, takes the focus away, makes calls fail, and reads back what
// the engine did (the keyboard grab, the accessibility settings).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/window/input_device_base.h"
#include "platform/window/platform_input.h"

class FakeInputBackend;

class FakeInputDevice final : public InputDeviceBase {
public:
    FakeInputDevice(FakeInputBackend& backend, std::string name, std::string product,
                    std::vector<InputNativeObject> objects);

    // A button goes down (0x80) or up (0), buffered like a real change.
    void Press(std::uint32_t typeId) { Set(typeId, kInputButtonDown); }
    void Lift(std::uint32_t typeId) { Set(typeId, 0); }
    // The new state of any object (a hat's angle, an absolute axis).
    void Set(std::uint32_t typeId, std::uint32_t state);
    // Motion of a relative axis, added up until the next read.
    void Move(std::uint32_t typeId, std::int32_t delta);

    void SetRange(std::uint32_t typeId, std::int32_t minimum, std::int32_t maximum);
    // The device no longer says the axis's range.
    void FailRange(std::uint32_t typeId);
    void SetDescribesItself(bool describes) { SetDescribes(describes); }
    void FailDescription(std::uint32_t typeId) { undescribed_.insert(typeId); }
    void FailListing(bool fail) { failListing_ = fail; }
    void FailAcquire(bool fail) { failAcquire_ = fail; }
    // The next state read fails (the device was lost behind the engine's back).
    void FailNextState() { failNextState_ = true; }

    std::uint32_t BufferSize() const { return bufferSize_; }
    int AcquireCount() const { return acquires_; }

    bool EnumObjects(std::uint32_t typeBits, std::vector<std::uint32_t>* typeIds) override;
    bool DescribeObject(std::uint32_t typeId, InputObjectDesc* desc) override;
    bool SetBufferSize(std::uint32_t events) override;
    bool GetState(std::uint32_t* values, std::uint32_t count) override;

private:
    bool CanAcquire() override;
    void ReadNativeStates(std::uint32_t* states, bool relativeAxes) override;
    void OnAcquired() override { ++acquires_; }
    bool GetAxisRange(std::size_t nativeIndex, std::int32_t* minimum, std::int32_t* maximum) override;

    struct Range {
        bool known = false;
        std::int32_t minimum = 0;
        std::int32_t maximum = 0;
    };

    FakeInputBackend& backend_;
    std::vector<std::uint32_t> states_;
    std::vector<std::int32_t> motion_;
    std::vector<Range> ranges_;
    std::set<std::uint32_t> undescribed_;
    bool failListing_ = false;
    bool failAcquire_ = false;
    bool failNextState_ = false;
    std::uint32_t bufferSize_ = 0;
    int acquires_ = 0;
};

class FakeInputBackend final : public IPlatformInput {
public:
    FakeInputBackend();
    ~FakeInputBackend() override;
    FakeInputBackend(const FakeInputBackend&) = delete;
    FakeInputBackend& operator=(const FakeInputBackend&) = delete;

    // Script. The keyboard and the mouse exist unless taken away.
    void SetHasKeyboard(bool has) { hasKeyboard_ = has; }
    void SetHasMouse(bool has) { hasMouse_ = has; }
    // A controller with those objects (absolute axes range 0..65535 unless
    // set otherwise), listed in its class in the order added.
    FakeInputDevice* AddDevice(InputDeviceClass kind, const std::string& name, std::vector<InputNativeObject> objects);
    FakeInputDevice* Keyboard() { return keyboard_; }
    FakeInputDevice* Mouse() { return mouse_; }
    // Losing the focus takes every acquired device away; without it none
    // can be acquired.
    void SetFocus(bool focus);
    bool HasFocus() const { return focus_; }
    void FailStart(bool fail) { failStart_ = fail; }
    void FailListing(InputDeviceClass kind, bool fail);
    void FailCreate(InputDeviceClass kind, bool fail);
    void SetAccessibilityFlags(AccessibilityFeature feature, std::uint32_t flags);
    // "start", "stop", "grab 1", "get sticky keys", "set sticky keys 0xc", ...
    void SetLog(std::vector<std::string>* log) { log_ = log; }

    // What happened.
    bool IsStarted() const { return started_; }
    bool IsKeyboardGrabbed() const { return grabbed_; }
    const AccessibilitySetting& Accessibility(AccessibilityFeature feature) const;

    bool Start() override;
    void Stop() override;
    bool ListDevices(InputDeviceClass kind, std::vector<std::uint32_t>* ids) override;
    IPlatformInputDevice* CreateDevice(InputDeviceClass kind, std::uint32_t id) override;
    void SetKeyboardGrab(PlatformWindowHandle window, bool grab) override;
    bool IsMouseRelative() override;
    bool GetAccessibility(AccessibilityFeature feature, AccessibilitySetting* setting) override;
    bool SetAccessibility(AccessibilityFeature feature, const AccessibilitySetting& setting) override;

private:
    struct Listed {
        InputDeviceClass kind;
        FakeInputDevice* device;
    };
    void Log(const std::string& entry) {
        if (log_) log_->push_back(entry);
    }

    FakeInputDevice* keyboard_ = nullptr;
    FakeInputDevice* mouse_ = nullptr;
    std::vector<Listed> devices_;
    bool hasKeyboard_ = true;
    bool hasMouse_ = true;
    bool focus_ = true;
    bool started_ = false;
    bool failStart_ = false;
    std::set<InputDeviceClass> failListing_;
    std::set<InputDeviceClass> failCreate_;
    bool grabbed_ = false;
    AccessibilitySetting accessibility_[3];
    std::vector<std::string>* log_ = nullptr;
};

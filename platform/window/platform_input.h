// Input devices as the engine's input manager sees them: the system keyboard,
// the system mouse and the game controllers, each a list of typed objects
// whose state the device delivers in a layout the engine chooses, plus a
// bounded buffer of button and axis changes between two reads.
//
// Two backends implement it: SDL2 (fed by the window backend's one event
// pump) and a scripted fake for tests. A device is foreground-only: it can be
// acquired only while the main window has the input focus, and losing the
// focus takes it away until it is acquired again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/platform_window.h"

// Object type ids: the type bits in the low byte, the instance (the
// object's number among the device's objects of its type) in bits 8 to 23.
inline constexpr std::uint32_t kInputTypeRelativeAxis = 0x01;
inline constexpr std::uint32_t kInputTypeAbsoluteAxis = 0x02;
inline constexpr std::uint32_t kInputTypePushButton = 0x04;
inline constexpr std::uint32_t kInputTypeToggleButton = 0x08;
inline constexpr std::uint32_t kInputTypePov = 0x10;
inline constexpr std::uint32_t kInputTypeAxes = kInputTypeRelativeAxis | kInputTypeAbsoluteAxis;
inline constexpr std::uint32_t kInputTypeButtons = kInputTypePushButton | kInputTypeToggleButton;

constexpr std::uint32_t plat_InputTypeId(std::uint32_t typeBits, std::uint32_t instance) {
    return (typeBits & 0xFF) | ((instance & 0xFFFF) << 8);
}
constexpr std::uint32_t plat_InputTypeInstance(std::uint32_t typeId) { return (typeId >> 8) & 0xFFFF; }

// What an object is (X axis, a key, a hat, ...): 16-byte constants of ours.
struct InputGuid {
    std::uint8_t bytes[16];
    friend bool operator==(const InputGuid&, const InputGuid&) = default;
};

// A button's state when it is down.
inline constexpr std::uint32_t kInputButtonDown = 0x80;
// A POV's state when it is centred; else hundredths of degrees clockwise
// from north.
inline constexpr std::uint32_t kInputPovCentred = 0xFFFFFFFFu;

struct InputObjectDesc {
    std::string name;     // UTF-8, English
    std::string keyName;  // a key's name; empty for other objects
    InputGuid type{};
    // The smallest step of the state: 1 for most axes, 120 for the wheel.
    std::uint32_t granularity = 1;
};

// One buffered change: the object's place in the data layout (its index
// x 4) and its new state.
struct InputEvent {
    std::uint32_t offset = 0;
    std::uint32_t data = 0;
};

enum class InputDeviceClass : std::uint32_t { Keyboard, Mouse, GameController, Other };

// One device, held by counted references.
class IPlatformInputDevice {
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;

    // The device's own names; false when it cannot describe itself.
    virtual bool GetNames(std::string* instanceName, std::string* productName) = 0;
    // The type ids of the objects with any of the type bits, in the device's
    // order; false when the device cannot be listed.
    virtual bool EnumObjects(std::uint32_t typeBits, std::vector<std::uint32_t>* typeIds) = 0;
    virtual bool DescribeObject(std::uint32_t typeId, InputObjectDesc* desc) = 0;
    // The state's range of an axis; false when the device does not say.
    virtual bool GetRange(std::uint32_t typeId, std::int32_t* minimum, std::int32_t* maximum) = 0;

    // The window the device works for (its foreground window).
    virtual bool SetWindow(PlatformWindowHandle window) = 0;
    // The state layout: one 32-bit value per listed object, in that order;
    // relative axes report their motion since the last read. Refused while
    // acquired.
    virtual bool SetDataFormat(const std::uint32_t* typeIds, std::uint32_t count, bool relativeAxes) = 0;
    // How many changes the buffer keeps; 0 keeps none. Refused while acquired.
    virtual bool SetBufferSize(std::uint32_t events) = 0;
    // False while the window lacks the input focus, or without a format.
    virtual bool Acquire() = 0;
    virtual void Unacquire() = 0;

    virtual bool Poll() = 0;
    // The current state in the layout; false when the device is not
    // acquired (or was lost since).
    virtual bool GetState(std::uint32_t* values, std::uint32_t count) = 0;
    // Up to max buffered changes, oldest first (peek leaves them, and a null
    // events array with peek only looks); overflow tells that changes were
    // dropped for want of room since the last read that took changes. False
    // when the device is not acquired.
    virtual bool GetEvents(InputEvent* events, std::uint32_t max, std::uint32_t* count, bool peek,
                           bool* overflow) = 0;

protected:
    ~IPlatformInputDevice() = default;
};

// The accessibility shortcut features whose hotkeys the engine turns off
// while it runs.
enum class AccessibilityFeature : std::uint32_t { StickyKeys, ToggleKeys, FilterKeys };
inline constexpr std::uint32_t kAccessibilityOn = 0x1;
inline constexpr std::uint32_t kAccessibilityHotkeyActive = 0x4;
inline constexpr std::uint32_t kAccessibilityConfirmHotkey = 0x8;

struct AccessibilitySetting {
    std::uint32_t flags = 0;
    // Filter keys only: wait, delay, repeat and bounce times in ms.
    std::uint32_t times[4] = {};
    friend bool operator==(const AccessibilitySetting&, const AccessibilitySetting&) = default;
};

class IPlatformInput {
public:
    virtual ~IPlatformInput() = default;

    // Opens the input system; false when it cannot.
    virtual bool Start() = 0;
    // Closes it (devices made before stay valid objects that read nothing).
    virtual void Stop() = 0;
    // Ids of the attached devices of a class (game controllers or other
    // devices), in order; false when they cannot be listed.
    virtual bool ListDevices(InputDeviceClass kind, std::vector<std::uint32_t>* ids) = 0;
    // A new reference to a device (the id is ignored for the keyboard and
    // the mouse); null when it cannot be made.
    virtual IPlatformInputDevice* CreateDevice(InputDeviceClass kind, std::uint32_t id) = 0;

    // Keeps the system keys (the Windows-style keys) inside the window while
    // it has the focus.
    virtual void SetKeyboardGrab(PlatformWindowHandle window, bool grab) = 0;
    // True while the acquired mouse reads relative motion: moving the
    // cursor then must not happen (it would read as motion).
    virtual bool IsMouseRelative() = 0;

    virtual bool GetAccessibility(AccessibilityFeature feature, AccessibilitySetting* setting) = 0;
    virtual bool SetAccessibility(AccessibilityFeature feature, const AccessibilitySetting& setting) = 0;
};

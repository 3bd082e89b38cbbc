// The input interface "IQVInput.Default" (version 1): the keyboard, the
// mouse and any game controllers, each a list of objects (axes, then
// buttons, then point-of-view hats) whose values the game reads once per
// frame. Shared by the engine and the game modules; the declaration order
// is the slot order.
//
// Values are (state - range minimum) / (range size):
// - A button's range is 0..0 and a pressed button's state is the byte 0x80,
//   so a pressed button reads 128.0 and a released one 0.0: test for a
//   value above 0. A press that began and ended between two frames still
//   reads 128.0 in the next frame.
// - Mouse axes (X, Y, wheel) are the motion since the last frame over
//   -256..255: no motion reads 0.5. The wheel moves 120 per notch.
// - Other axes span their device's whole travel from 0.0 to just under 1.0.
// - A POV reads 0 when centred, else 0.5 (pointing north) up to just under
//   1.0, clockwise.
//
// Device and object indices start at 0. A bad index, a null output or a
// range beyond the objects answers QV_INVALIDPARAMS.
#pragma once

#include <cstdint>

#include "qv_registry.h"
#include "qv_result.h"

inline constexpr const char* kQVInputName = "IQVInput.Default";
inline constexpr std::uint32_t kQVInputVersion = 1;

// Wide names hold 260 units and the terminator.
inline constexpr std::uint32_t kInputNameUnits = 261;

// Device kinds.
inline constexpr std::uint32_t INPUT_DEVICE_KEYBOARD = 0;
inline constexpr std::uint32_t INPUT_DEVICE_MOUSE = 1;
inline constexpr std::uint32_t INPUT_DEVICE_OTHER = 2;

// Object categories.
inline constexpr std::uint32_t INPUT_OBJECT_AXIS = 0;
inline constexpr std::uint32_t INPUT_OBJECT_BUTTON = 1;
inline constexpr std::uint32_t INPUT_OBJECT_POV = 2;

struct InputDeviceInfo {
    // "Keyboard", "Mouse", or the device's own name ("Joystick" when it has none).
    char16_t name[kInputNameUnits];
    char16_t productName[kInputNameUnits];
    std::uint32_t kind;
    std::uint32_t objectCount;
};
static_assert(sizeof(InputDeviceInfo) == 1052, "the record keeps its layout");

struct InputObjectInfo {
    char16_t name[kInputNameUnits];
    // For a keyboard key, the key's name; else a copy of the name.
    char16_t keyName[kInputNameUnits];
    std::uint32_t category;
    std::uint8_t flag;  // always 0
    // The smallest step of the value: 1.0 for buttons.
    float granularity;
    // The object's number among the device's objects of its type; for a
    // keyboard key its PS/2 set-1 scan code (0x80 added for the E0 keys).
    std::uint32_t instance;
};
static_assert(sizeof(InputObjectInfo) == 1060, "the record keeps its layout");

class IQVInput : public IQVInterface {
public:
    virtual QVResult GetNumDevices(std::uint32_t* count) = 0;                                           // 1
    virtual QVResult GetNumDevicesOfKind(std::uint32_t kind, std::uint32_t* count) = 0;                 // 2
    virtual QVResult GetDeviceInfo(std::uint32_t device, InputDeviceInfo* info) = 0;                    // 3
    // The first device whose name equals the name, letter case ignored;
    // QV_NOTFOUND when none does.
    virtual QVResult FindDevice(const char16_t* name, std::uint32_t* device) = 0;                       // 4
    virtual QVResult FindDeviceOfKind(std::uint32_t kind, std::uint32_t* device) = 0;                   // 5
    virtual QVResult IsDeviceAcquired(std::uint32_t device, bool* acquired) = 0;                        // 6
    // QV_ERROR when the device cannot describe the object.
    virtual QVResult GetObjectInfo(std::uint32_t device, std::uint32_t object, InputObjectInfo* info) = 0;  // 7
    virtual QVResult GetNumObjectsOfKind(std::uint32_t device, std::uint32_t category, std::uint32_t* count) = 0;  // 8
    virtual QVResult FindObject(std::uint32_t device, const char16_t* name, std::uint32_t* object) = 0;  // 9
    virtual QVResult FindObjectOfKind(std::uint32_t device, std::uint32_t category, std::uint32_t* object) = 0;  // 10
    // QV_NOTACQUIRED while the device is lost (the window lacks the input
    // focus); it comes back with the next frame that can read it.
    virtual QVResult GetObjectValue(std::uint32_t device, std::uint32_t object, float* value) = 0;       // 11
    virtual QVResult GetObjectValues(std::uint32_t device, std::uint32_t first, std::uint32_t count,
                                     float* values) = 0;                                                // 12
    // Fills nothing: always QV_INVALIDPARAMS.
    virtual QVResult GetObjectValueRaw(std::uint32_t device, std::uint32_t object, std::uint32_t* value) = 0;  // 13
    // Fills nothing: QV_INVALIDPARAMS for any count above 0; for a count of
    // 0, QV_OK while the device is acquired, else QV_NOTACQUIRED.
    virtual QVResult GetObjectStates(std::uint32_t device, std::uint32_t first, std::uint32_t count,
                                     std::uint32_t* states) = 0;                                        // 14
    // The engine's own: it destroys the object at shutdown.
    virtual void Destroy() = 0;                                                                         // 15
    // The engine's own: true when the keyboard and the mouse were found.
    virtual bool Init() = 0;                                                                            // 16
    virtual void Term() = 0;                                                                            // 17
    // The engine's own: reads every device once per frame.
    virtual void Update() = 0;                                                                          // 18
    // Lets go of every device; each comes back with the next frame.
    virtual void UnacquireAll() = 0;                                                                    // 19

protected:
    ~IQVInput() = default;
};

// One input device of the input manager: its objects (axes, then buttons,
// then POVs), the state layout built for them, the state read each frame,
// and the reading itself (lazy acquiring, the immediate state, the buffered
// button changes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/owned.h"
#include "platform/window/platform_input.h"
#include "qv_input.h"

struct InputObject {
    std::uint32_t typeId = 0;
    std::int32_t minimum = 0;
    float scale = 1.0f;
    InputGuid type{};  // zero when the device cannot describe the object
};

// The category of a type id: axis when any of the bits 0x3 is set, else
// button when any of 0xC is, else POV when 0x10 is, else button.
std::uint32_t input_CategoryOf(std::uint32_t typeId);
// (state - minimum) x scale; a POV is 0 when centred (low 16 bits 0xFFFF),
// else that + 0.5, clamped to [0.5, 1.0].
float input_ValueOf(const InputObject& object, std::uint32_t state);

class InputDevice {
public:
    InputDevice(QVRef<IPlatformInputDevice> device, std::uint32_t kind);

    // Lists the objects and builds the layout; a device that cannot be
    // listed is left without objects and layout.
    void BuildObjects();
    // Reads the device once (a frame): builds what is missing, acquires when
    // needed, takes the immediate state and latches the buffered presses.
    void Read(PlatformWindowHandle window);
    void Unacquire();

    std::uint32_t GetKind() const { return kind_; }
    bool IsAcquired() const { return acquired_; }
    std::uint32_t GetObjectCount() const { return static_cast<std::uint32_t>(objects_.size()); }
    const InputObject& GetObject(std::uint32_t index) const { return objects_[index]; }
    // 0 for an index beyond the state.
    float GetValue(std::uint32_t index) const;

    // The name the game finds the device by, in UTF-8.
    std::string GetName();
    void GetInfo(InputDeviceInfo* info);
    // False when the device cannot describe the object.
    bool GetObjectInfo(std::uint32_t index, InputObjectInfo* info);

private:
    bool Acquire(PlatformWindowHandle window);
    void LatchBufferedPresses();

    QVRef<IPlatformInputDevice> device_;
    std::uint32_t kind_;
    bool acquired_ = false;
    bool hasFormat_ = false;
    std::vector<InputObject> objects_;
    std::vector<std::uint32_t> layout_;  // the type id of each state slot
    std::vector<std::uint32_t> state_;
};

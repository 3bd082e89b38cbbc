// The objects every input backend offers, in one place: what each kind of
// object is (our own 16-byte type constants), the keyboard's keys by PS/2
// set-1 scan code with their English names, and the object lists of the
// keyboard, the mouse and a game controller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/platform_input.h"

namespace input_guid {
extern const InputGuid kXAxis;
extern const InputGuid kYAxis;
extern const InputGuid kZAxis;
extern const InputGuid kRxAxis;
extern const InputGuid kRyAxis;
extern const InputGuid kRzAxis;
extern const InputGuid kSlider;
extern const InputGuid kButton;
extern const InputGuid kKey;
extern const InputGuid kPov;
}  // namespace input_guid

// The scan code of a key sent after the E0 prefix has 0x80 added.
struct InputKey {
    std::uint8_t code;
    const char* name;
};

// Every key, scan codes ascending.
const InputKey* plat_InputKeys(std::size_t* count);
// Null for a code that is no key.
const char* plat_InputKeyName(std::uint32_t code);

// One object as a device offers it.
struct InputNativeObject {
    std::uint32_t typeId = 0;
    InputObjectDesc desc;
};

// One push button per key; instance = scan code.
std::vector<InputNativeObject> plat_KeyboardObjects();
// X, Y and wheel (relative axes, instances 0 to 2), then buttons 0 to 4:
// left, right, middle, the two side buttons.
inline constexpr std::uint32_t kMouseButtonCount = 5;
std::vector<InputNativeObject> plat_MouseObjects();
// Axes X, Y, Z, X rotation, Y rotation, Z rotation, then sliders; then the
// buttons; then the hats.
std::vector<InputNativeObject> plat_ControllerObjects(std::uint32_t axes, std::uint32_t buttons, std::uint32_t hats);

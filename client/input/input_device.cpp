/*
 * Turns a platform input device into a list of objects with one value each, refreshed by Read.
 * BuildObjects fixes one order that objects_, layout_ and state_ share, so an index means the same
 * object in each. Read builds a missing layout, acquires if needed, takes the immediate state and
 * lays buffered button presses over it; GetValue then scales one slot. A failed build, acquire or
 * state read is tried again at the next Read.
 */
#include "client/input/input_device.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "client/input/input_settings.h"
#include "core/base/wide_text.h"
#include "core/errors/error_report.h"
#include "platform/window/input_objects.h"

namespace {

// A mouse axis spans 512 values, so its scale is 1/512: a state of 0 gives 256/512 = 0.5 and -256
// gives 0. Larger movements are not clamped and leave the range 0 to 1.
constexpr std::int32_t kMouseAxisMinimum = -256;
constexpr std::int32_t kMouseAxisMaximum = 255;
constexpr std::int32_t kPovMaximum = 71999;
constexpr float kPovCentreValue = 0.5f;
// Buffered changes are taken this many at a time.
constexpr std::uint32_t kEventBatch = 16;

// The type masks of the three listings, in the order the objects keep.
constexpr std::uint32_t kListings[] = {kInputTypeAxes, kInputTypeButtons, kInputTypePov};

}  // namespace

std::uint32_t input_CategoryOf(std::uint32_t typeId) {
    const std::uint32_t bits = typeId & 0xFF;
    if (bits & kInputTypeAxes) return INPUT_OBJECT_AXIS;
    if (bits & kInputTypeButtons) return INPUT_OBJECT_BUTTON;
    if (bits & kInputTypePov) return INPUT_OBJECT_POV;
    return INPUT_OBJECT_BUTTON;
}

// A button has minimum 0 and scale 1, so its value is the state itself. A POV has scale 1/72000:
// state 9000 gives 0.125 + 0.5 = 0.625, while 54000 would give 1.25 and is held at 1.
float input_ValueOf(const InputObject& object, std::uint32_t state) {
    const std::int64_t offset = static_cast<std::int64_t>(static_cast<std::int32_t>(state)) - object.minimum;
    const float value = static_cast<float>(offset) * object.scale;
    if (input_CategoryOf(object.typeId) != INPUT_OBJECT_POV) return value;
    if ((state & 0xFFFF) == 0xFFFF) return 0.0f;
    return std::clamp(value + kPovCentreValue, 0.5f, 1.0f);
}

InputDevice::InputDevice(QVRef<IPlatformInputDevice> device, std::uint32_t kind)
    : device_(std::move(device)), kind_(kind) {}

// hasFormat_ is set only at the very end, so an early return leaves it false: Acquire then refuses
// the device and the next Read starts over from cleared lists.
void InputDevice::BuildObjects() {
    Unacquire();
    objects_.clear();
    layout_.clear();
    state_.clear();
    hasFormat_ = false;

    std::vector<std::uint32_t> typeIds;
    for (const std::uint32_t mask : kListings) {
        std::vector<std::uint32_t> listed;
        if (!device_->EnumObjects(mask, &listed)) return;
        typeIds.insert(typeIds.end(), listed.begin(), listed.end());
    }
    for (const std::uint32_t typeId : typeIds) {
        InputObject object;
        object.typeId = typeId;
        InputObjectDesc desc;
        if (device_->DescribeObject(typeId, &desc)) object.type = desc.type;
        std::int32_t minimum = 0;
        std::int32_t maximum = 0;
        switch (input_CategoryOf(typeId)) {
        case INPUT_OBJECT_BUTTON: break;
        case INPUT_OBJECT_POV: maximum = kPovMaximum; break;
        default:
            if (kind_ == INPUT_DEVICE_MOUSE) {
                minimum = kMouseAxisMinimum;
                maximum = kMouseAxisMaximum;
            } else if (!device_->GetRange(typeId, &minimum, &maximum)) {
                // The objects so far stay; the layout is tried again next frame.
                return;
            }
            break;
        }
        // A range the device reports upside down has no size to scale by.
        const std::int64_t span = static_cast<std::int64_t>(maximum) - minimum + 1;
        // Minimum 10 with maximum 5 gives a span of -4. The objects already added stay, but
        // without state slots.
        if (span <= 0) return;
        object.minimum = minimum;
        object.scale = static_cast<float>(1.0 / static_cast<double>(span));
        objects_.push_back(object);
    }
    layout_ = std::move(typeIds);
    state_.assign(layout_.size(), 0);
    hasFormat_ = true;
}

// The window, data format and buffer size are set before the device itself is acquired; acquired_
// changes only when that last call succeeds.
bool InputDevice::Acquire(PlatformWindowHandle window) {
    if (!hasFormat_) return false;
    if (!device_->SetWindow(window)) return false;
    if (!device_->SetDataFormat(layout_.data(), static_cast<std::uint32_t>(layout_.size()),
                                kind_ == INPUT_DEVICE_MOUSE)) {
        return false;
    }
    // A refused buffer leaves the device without one; reading goes on.
    if (!device_->SetBufferSize(static_cast<std::uint32_t>(cv::InputBuffer)) && cv::InputDebug != 0) {
        sys_DebugPrint("Input: Error creating buffer for device %s", GetName().c_str());
    }
    if (!device_->Acquire()) return false;
    acquired_ = true;
    return true;
}

// The state keeps its last values here. CInputMgr checks IsAcquired before it hands values out, so
// they are not taken for current ones.
void InputDevice::Unacquire() {
    if (!acquired_) return;
    device_->Unacquire();
    acquired_ = false;
}

void InputDevice::Read(PlatformWindowHandle window) {
    if (!hasFormat_) BuildObjects();
    if (!acquired_ && !Acquire(window)) return;
    device_->Poll();
    if (!device_->GetState(state_.data(), static_cast<std::uint32_t>(state_.size()))) {
        // Lost: nothing held down survives, and the next frame acquires again.
        std::fill(state_.begin(), state_.end(), 0u);
        Unacquire();
        return;
    }
    if (cv::InputDebug != 0 && cv::InputBuffer != 0) {
        std::uint32_t count = 0;
        bool overflow = false;
        if (device_->GetEvents(nullptr, 0, &count, true, &overflow) && overflow) {
            sys_DebugPrint("Input: Warning! Buffer overflow encountered on device %s", GetName().c_str());
        }
    }
    LatchBufferedPresses();
}

// A press that began and ended between two frames still shows in this
// frame's state.
void InputDevice::LatchBufferedPresses() {
    // Batches repeat until a call fails or brings nothing: 40 events come as 16, 16 and 8, then an
    // empty call ends the loop.
    InputEvent batch[kEventBatch];
    for (;;) {
        std::uint32_t count = 0;
        bool overflow = false;
        if (!device_->GetEvents(batch, kEventBatch, &count, false, &overflow) || count == 0) return;
        for (std::uint32_t i = 0; i < count && i < kEventBatch; ++i) {
            // A state slot is 4 bytes, so offset 12 is slot 3. Only buttons are merged; axes and
            // POVs keep the position GetState read.
            const std::uint32_t index = batch[i].offset / 4;
            if (index >= state_.size() || input_CategoryOf(objects_[index].typeId) != INPUT_OBJECT_BUTTON) continue;
            const std::int32_t held = static_cast<std::int32_t>(state_[index]);
            const std::int32_t changed = static_cast<std::int32_t>(batch[i].data);
            // The larger value wins: with the state at 0, a press of 128 followed by a release of
            // 0 leaves 128 until the next GetState.
            state_[index] = static_cast<std::uint32_t>(std::max(held, changed));
        }
    }
}

// Checked against state_, not objects_: a build that stopped half way leaves objects that have no
// state slot.
float InputDevice::GetValue(std::uint32_t index) const {
    if (index >= state_.size()) return 0.0f;
    return input_ValueOf(objects_[index], state_[index]);
}

std::string InputDevice::GetName() {
    if (kind_ == INPUT_DEVICE_KEYBOARD) return "Keyboard";
    if (kind_ == INPUT_DEVICE_MOUSE) return "Mouse";
    std::string name;
    if (!device_->GetNames(&name, nullptr)) return "Joystick";
    return name;
}

void InputDevice::GetInfo(InputDeviceInfo* info) {
    std::memset(info, 0, sizeof(*info));
    const std::string name = GetName();
    std::string product;
    if (!device_->GetNames(nullptr, &product)) product = name;
    WideFromUtf8(info->name, kInputNameUnits, name.c_str());
    WideFromUtf8(info->productName, kInputNameUnits, product.c_str());
    info->kind = kind_;
    info->objectCount = GetObjectCount();
}

// The index is not checked here; CInputMgr compares it with GetObjectCount first.
bool InputDevice::GetObjectInfo(std::uint32_t index, InputObjectInfo* info) {
    const InputObject& object = objects_[index];
    InputObjectDesc desc;
    if (!device_->DescribeObject(object.typeId, &desc)) return false;
    std::memset(info, 0, sizeof(*info));
    WideFromUtf8(info->name, kInputNameUnits, desc.name.c_str());
    const std::string& keyName = desc.type == input_guid::kKey ? desc.keyName : desc.name;
    WideFromUtf8(info->keyName, kInputNameUnits, keyName.c_str());
    info->category = input_CategoryOf(object.typeId);
    info->flag = 0;
    // A mouse axis with granularity 1 reports 1/512, the step of its scaled value.
    info->granularity =
        info->category == INPUT_OBJECT_BUTTON ? 1.0f : static_cast<float>(desc.granularity) * object.scale;
    info->instance = plat_InputTypeInstance(object.typeId);
    return true;
}

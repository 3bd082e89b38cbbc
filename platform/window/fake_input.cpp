/*
 * Stands in for the system's input devices, moved by a test instead of by hardware. Set and Move
 * store a value under the object's index and pass the change to InputDeviceBase, and
 * ReadNativeStates later hands the stored values out. The backend keeps a keyboard, a mouse and
 * the devices from AddDevice, and lists and creates only between Start and Stop. It logs start,
 * stop, grab and accessibility calls, so a test can check their order.
 */
#include "platform/window/fake_input.h"

#include <cstdio>

namespace {

// Absolute axes of a fake controller span 16 bits unless a test says otherwise.
constexpr std::int32_t kFakeAxisMaximum = 65535;

const char* FeatureName(AccessibilityFeature feature) {
    switch (feature) {
    case AccessibilityFeature::StickyKeys: return "sticky keys";
    case AccessibilityFeature::ToggleKeys: return "toggle keys";
    case AccessibilityFeature::FilterKeys: return "filter keys";
    }
    return "?";
}

// The remainder keeps the index inside the three accessibility entries whatever value is passed: 3
// would share entry 0.
std::size_t FeatureIndex(AccessibilityFeature feature) { return static_cast<std::size_t>(feature) % 3; }

}  // namespace

FakeInputDevice::FakeInputDevice(FakeInputBackend& backend, std::string name, std::string product,
                                 std::vector<InputNativeObject> objects)
    : InputDeviceBase(std::move(name), std::move(product), std::move(objects)), backend_(backend),
      states_(Objects().size(), 0), motion_(Objects().size(), 0), ranges_(Objects().size()) {
    // Goes through Objects(), because the objects parameter is moved from by now. A POV starts
    // centred and an absolute axis gets a known range; other states start at 0.
    for (std::size_t i = 0; i < Objects().size(); ++i) {
        if (Objects()[i].typeId & kInputTypePov) states_[i] = kInputPovCentred;
        if (Objects()[i].typeId & kInputTypeAbsoluteAxis) ranges_[i] = {true, 0, kFakeAxisMaximum};
    }
}

// An object the device does not have is ignored; otherwise the value is kept for later reads as
// well as recorded as a change.
void FakeInputDevice::Set(std::uint32_t typeId, std::uint32_t state) {
    const std::ptrdiff_t index = IndexOf(typeId);
    if (index < 0) return;
    states_[static_cast<std::size_t>(index)] = state;
    RecordChange(static_cast<std::size_t>(index), state);
}

void FakeInputDevice::Move(std::uint32_t typeId, std::int32_t delta) {
    const std::ptrdiff_t index = IndexOf(typeId);
    if (index < 0) return;
    // Motion adds up until a read takes it, while each recorded change carries its own delta:
    // moves of 5 and -2 record both and leave 3 to read.
    motion_[static_cast<std::size_t>(index)] += delta;
    RecordChange(static_cast<std::size_t>(index), static_cast<std::uint32_t>(delta));
}

void FakeInputDevice::SetRange(std::uint32_t typeId, std::int32_t minimum, std::int32_t maximum) {
    const std::ptrdiff_t index = IndexOf(typeId);
    if (index >= 0) ranges_[static_cast<std::size_t>(index)] = {true, minimum, maximum};
}

void FakeInputDevice::FailRange(std::uint32_t typeId) {
    const std::ptrdiff_t index = IndexOf(typeId);
    // Only the known mark is cleared; a later SetRange makes the range readable again.
    if (index >= 0) ranges_[static_cast<std::size_t>(index)].known = false;
}

bool FakeInputDevice::EnumObjects(std::uint32_t typeBits, std::vector<std::uint32_t>* typeIds) {
    if (failListing_) return false;
    return InputDeviceBase::EnumObjects(typeBits, typeIds);
}

bool FakeInputDevice::DescribeObject(std::uint32_t typeId, InputObjectDesc* desc) {
    if (undescribed_.count(typeId)) return false;
    return InputDeviceBase::DescribeObject(typeId, desc);
}

bool FakeInputDevice::SetBufferSize(std::uint32_t events) {
    if (!InputDeviceBase::SetBufferSize(events)) return false;
    bufferSize_ = events;
    return true;
}

bool FakeInputDevice::GetState(std::uint32_t* values, std::uint32_t count) {
    // Works once: the flag clears itself, so the next read goes to the base class.
    if (failNextState_) {
        failNextState_ = false;
        return false;
    }
    return InputDeviceBase::GetState(values, count);
}

bool FakeInputDevice::CanAcquire() { return !failAcquire_ && backend_.HasFocus(); }

void FakeInputDevice::ReadNativeStates(std::uint32_t* states, bool relativeAxes) {
    for (std::size_t i = 0; i < Objects().size(); ++i) {
        if (Objects()[i].typeId & kInputTypeRelativeAxis) {
            // Relative: the motion since the last read; else the position.
            if (relativeAxes) {
                states[i] = static_cast<std::uint32_t>(motion_[i]);
                motion_[i] = 0;
            } else {
                // The unsigned sum wraps, so negative motion lowers the position: 10 with a motion
                // of -3 gives 7. Motion taken by an earlier relative read is not in the position,
                // as that read cleared it.
                states_[i] += static_cast<std::uint32_t>(motion_[i]);
                motion_[i] = 0;
                states[i] = states_[i];
            }
        } else {
            states[i] = states_[i];
        }
    }
}

bool FakeInputDevice::GetAxisRange(std::size_t nativeIndex, std::int32_t* minimum, std::int32_t* maximum) {
    // nativeIndex must lie within Objects(). When the range is not known, the outputs stay
    // untouched.
    if (!ranges_[nativeIndex].known) return false;
    *minimum = ranges_[nativeIndex].minimum;
    *maximum = ranges_[nativeIndex].maximum;
    return true;
}

FakeInputBackend::FakeInputBackend() {
    keyboard_ = new FakeInputDevice(*this, "Keyboard", "Keyboard", plat_KeyboardObjects());
    mouse_ = new FakeInputDevice(*this, "Mouse", "Mouse", plat_MouseObjects());
    accessibility_[0].flags = kAccessibilityHotkeyActive | kAccessibilityConfirmHotkey;
    accessibility_[1].flags = kAccessibilityHotkeyActive | kAccessibilityConfirmHotkey;
    accessibility_[2].flags = kAccessibilityHotkeyActive | kAccessibilityConfirmHotkey;
}

// Gives up the backend's own references. Devices refer back to this object, so callers must be
// done with theirs before it goes.
FakeInputBackend::~FakeInputBackend() {
    keyboard_->Release();
    mouse_->Release();
    for (Listed& listed : devices_) listed.device->Release();
}

FakeInputDevice* FakeInputBackend::AddDevice(InputDeviceClass kind, const std::string& name,
                                             std::vector<InputNativeObject> objects) {
    // The pointer is returned without an AddRef: the reference stays with the backend, which
    // releases it at its end.
    auto* device = new FakeInputDevice(*this, name, name, std::move(objects));
    devices_.push_back({kind, device});
    return device;
}

void FakeInputBackend::SetFocus(bool focus) {
    // Losing the focus takes every device away from its user; gaining it only sets the flag, and
    // nothing is acquired again here.
    focus_ = focus;
    if (focus) return;
    keyboard_->Lose();
    mouse_->Lose();
    for (Listed& listed : devices_) listed.device->Lose();
}

void FakeInputBackend::FailListing(InputDeviceClass kind, bool fail) {
    if (fail) {
        failListing_.insert(kind);
    } else {
        failListing_.erase(kind);
    }
}

void FakeInputBackend::FailCreate(InputDeviceClass kind, bool fail) {
    if (fail) {
        failCreate_.insert(kind);
    } else {
        failCreate_.erase(kind);
    }
}

void FakeInputBackend::SetAccessibilityFlags(AccessibilityFeature feature, std::uint32_t flags) {
    accessibility_[FeatureIndex(feature)].flags = flags;
}

const AccessibilitySetting& FakeInputBackend::Accessibility(AccessibilityFeature feature) const {
    return accessibility_[FeatureIndex(feature)];
}

bool FakeInputBackend::Start() {
    // Logged before the refusal, so a failed start shows in the log too.
    Log("start");
    if (failStart_) return false;
    started_ = true;
    return true;
}

void FakeInputBackend::Stop() {
    Log("stop");
    started_ = false;
}

bool FakeInputBackend::ListDevices(InputDeviceClass kind, std::vector<std::uint32_t>* ids) {
    if (!ids || !started_ || failListing_.count(kind)) return false;
    ids->clear();
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        // An id is the index in the whole list, whatever the kind: with kinds A, B, A, listing A
        // gives 0 and 2. AddDevice only appends, so ids already given out stay good.
        if (devices_[i].kind == kind) ids->push_back(static_cast<std::uint32_t>(i));
    }
    return true;
}

IPlatformInputDevice* FakeInputBackend::CreateDevice(InputDeviceClass kind, std::uint32_t id) {
    if (!started_ || failCreate_.count(kind)) return nullptr;
    FakeInputDevice* device = nullptr;
    // Keyboard and mouse are the two built-in devices, and id is ignored for them. For other kinds
    // the id must name a device of the same kind, or the answer is null.
    if (kind == InputDeviceClass::Keyboard) {
        device = hasKeyboard_ ? keyboard_ : nullptr;
    } else if (kind == InputDeviceClass::Mouse) {
        device = hasMouse_ ? mouse_ : nullptr;
    } else if (id < devices_.size() && devices_[id].kind == kind) {
        device = devices_[id].device;
    }
    // Repeated calls hand out the same device, each with one more reference for the caller to
    // release, so a test can go on moving it through its own pointer.
    if (device) device->AddRef();
    return device;
}

void FakeInputBackend::SetKeyboardGrab(PlatformWindowHandle, bool grab) {
    grabbed_ = grab;
    Log(grab ? "grab 1" : "grab 0");
}

// There is no separate switch: the mouse counts as relative just while its device is acquired.
bool FakeInputBackend::IsMouseRelative() { return mouse_->IsAcquired(); }

bool FakeInputBackend::GetAccessibility(AccessibilityFeature feature, AccessibilitySetting* setting) {
    Log(std::string("get ") + FeatureName(feature));
    if (!setting) return false;
    *setting = accessibility_[FeatureIndex(feature)];
    return true;
}

bool FakeInputBackend::SetAccessibility(AccessibilityFeature feature, const AccessibilitySetting& setting) {
    // Room for 0x, eight hex digits and the terminator, 11 characters in all.
    char flags[16];
    std::snprintf(flags, sizeof(flags), "0x%x", setting.flags);
    Log(std::string("set ") + FeatureName(feature) + " " + flags);
    accessibility_[FeatureIndex(feature)] = setting;
    return true;
}

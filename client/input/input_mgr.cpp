/*
 * Owns the input devices and answers queries about them by index. Init grabs the keyboard, turns
 * the accessibility hotkeys off, starts the platform and fills devices_; Term undoes this, also
 * after a failed Init. Update has each device read itself, and the value getters return what that
 * read left, so before the first Update they answer QV_NOTACQUIRED. Indices are positions in the
 * current lists: a device index is good until Term, an object index until the device's objects are
 * built again.
 */
#include "client/input/input_mgr.h"

#include "client/input/input_accessibility.h"
#include "core/base/wide_text.h"
#include "core/memory/owned.h"
#include "core/startup/client_globals.h"

namespace {

// The input interface shares the client interface's class name.
constexpr const char* kInputClassName = "CQVClient";

bool Matches(const char16_t* wanted, const char16_t* name) {
    return WideEqualNoCase(std::u16string_view(wanted), std::u16string_view(name));
}

}  // namespace

CInputMgr::CInputMgr(IPlatformInput* platform) : platform_(platform) {}

CInputMgr::~CInputMgr() = default;

const char* CInputMgr::GetClassName() const { return kInputClassName; }

// The pointer leads into devices_, so it must not be kept across Init or Term.
InputDevice* CInputMgr::Device(std::uint32_t index) {
    return index < devices_.size() ? &devices_[index] : nullptr;
}

QVResult CInputMgr::GetNumDevices(std::uint32_t* count) {
    if (!count) return QV_INVALIDPARAMS;
    *count = static_cast<std::uint32_t>(devices_.size());
    return QV_OK;
}

QVResult CInputMgr::GetNumDevicesOfKind(std::uint32_t kind, std::uint32_t* count) {
    if (!count) return QV_INVALIDPARAMS;
    *count = 0;
    for (const InputDevice& device : devices_) *count += device.GetKind() == kind ? 1 : 0;
    return QV_OK;
}

QVResult CInputMgr::GetDeviceInfo(std::uint32_t device, InputDeviceInfo* info) {
    InputDevice* const record = Device(device);
    if (!record || !info) return QV_INVALIDPARAMS;
    record->GetInfo(info);
    return QV_OK;
}

// Takes the first device whose name matches without regard to case, so of two controllers with one
// name only the lower index is found. On QV_NOTFOUND the output is left as it was.
QVResult CInputMgr::FindDevice(const char16_t* name, std::uint32_t* device) {
    if (!name || !device) return QV_INVALIDPARAMS;
    for (std::uint32_t i = 0; i < devices_.size(); ++i) {
        InputDeviceInfo info;
        devices_[i].GetInfo(&info);
        if (Matches(name, info.name)) {
            *device = i;
            return QV_OK;
        }
    }
    return QV_NOTFOUND;
}

QVResult CInputMgr::FindDeviceOfKind(std::uint32_t kind, std::uint32_t* device) {
    if (!device) return QV_INVALIDPARAMS;
    for (std::uint32_t i = 0; i < devices_.size(); ++i) {
        if (devices_[i].GetKind() == kind) {
            *device = i;
            return QV_OK;
        }
    }
    return QV_NOTFOUND;
}

QVResult CInputMgr::IsDeviceAcquired(std::uint32_t device, bool* acquired) {
    InputDevice* const record = Device(device);
    if (!record || !acquired) return QV_INVALIDPARAMS;
    *acquired = record->IsAcquired();
    return QV_OK;
}

QVResult CInputMgr::GetObjectInfo(std::uint32_t device, std::uint32_t object, InputObjectInfo* info) {
    InputDevice* const record = Device(device);
    if (!record || !info || object >= record->GetObjectCount()) return QV_INVALIDPARAMS;
    return record->GetObjectInfo(object, info) ? QV_OK : QV_ERROR;
}

QVResult CInputMgr::GetNumObjectsOfKind(std::uint32_t device, std::uint32_t category, std::uint32_t* count) {
    InputDevice* const record = Device(device);
    if (!record || !count) return QV_INVALIDPARAMS;
    *count = 0;
    for (std::uint32_t i = 0; i < record->GetObjectCount(); ++i) {
        *count += input_CategoryOf(record->GetObject(i).typeId) == category ? 1 : 0;
    }
    return QV_OK;
}

QVResult CInputMgr::FindObject(std::uint32_t device, const char16_t* name, std::uint32_t* object) {
    InputDevice* const record = Device(device);
    if (!record || !name || !object) return QV_INVALIDPARAMS;
    for (std::uint32_t i = 0; i < record->GetObjectCount(); ++i) {
        InputObjectInfo info;
        // An object the device cannot describe is skipped and does not end the search.
        if (record->GetObjectInfo(i, &info) && Matches(name, info.name)) {
            *object = i;
            return QV_OK;
        }
    }
    return QV_NOTFOUND;
}

QVResult CInputMgr::FindObjectOfKind(std::uint32_t device, std::uint32_t category, std::uint32_t* object) {
    InputDevice* const record = Device(device);
    if (!record || !object) return QV_INVALIDPARAMS;
    for (std::uint32_t i = 0; i < record->GetObjectCount(); ++i) {
        if (input_CategoryOf(record->GetObject(i).typeId) == category) {
            *object = i;
            return QV_OK;
        }
    }
    return QV_NOTFOUND;
}

QVResult CInputMgr::GetObjectValue(std::uint32_t device, std::uint32_t object, float* value) {
    InputDevice* const record = Device(device);
    if (!record || !value || object >= record->GetObjectCount()) return QV_INVALIDPARAMS;
    // Without this check, values read before the device was unacquired would pass for current
    // ones.
    if (!record->IsAcquired()) return QV_NOTACQUIRED;
    *value = record->GetValue(object);
    return QV_OK;
}

QVResult CInputMgr::GetObjectValues(std::uint32_t device, std::uint32_t first, std::uint32_t count,
                                    float* values) {
    InputDevice* const record = Device(device);
    if (!record || !values) return QV_INVALIDPARAMS;
    // Checked without adding, so that no first + count can wrap past the end.
    const std::uint32_t objects = record->GetObjectCount();
    // With 10 objects, first 8 and count 3 are refused because 3 > 2; first 10 with count 0
    // passes.
    if (first > objects || count > objects - first) return QV_INVALIDPARAMS;
    if (!record->IsAcquired()) return QV_NOTACQUIRED;
    for (std::uint32_t i = 0; i < count; ++i) values[i] = record->GetValue(first + i);
    return QV_OK;
}

QVResult CInputMgr::GetObjectValueRaw(std::uint32_t, std::uint32_t, std::uint32_t*) { return QV_INVALIDPARAMS; }

QVResult CInputMgr::GetObjectStates(std::uint32_t device, std::uint32_t first, std::uint32_t count,
                                    std::uint32_t* states) {
    InputDevice* const record = Device(device);
    if (!record || !states) return QV_INVALIDPARAMS;
    const std::uint32_t objects = record->GetObjectCount();
    // Only an empty range gets past this line, so nothing is written to states; the result just
    // tells whether the device is acquired.
    if (first > objects || count > objects - first || count > 0) return QV_INVALIDPARAMS;
    return record->IsAcquired() ? QV_OK : QV_NOTACQUIRED;
}

// Frees this object through QVOwned, so it must have come from CreateInputMgr. The destructor does
// not run Term: call that first, or the keyboard stays grabbed and the saved hotkey settings are
// not put back.
void CInputMgr::Destroy() { QVOwned<CInputMgr>{this}.reset(); }

// The record takes over the reference in made. A device whose objects cannot be built still counts
// as added: it keeps its place in devices_, and Read tries the build again.
bool CInputMgr::AddDevice(InputDeviceClass kind, std::uint32_t id, std::uint32_t deviceKind) {
    IPlatformInputDevice* const made = platform_->CreateDevice(kind, id);
    if (!made) return false;
    devices_.emplace_back(QVRef<IPlatformInputDevice>::Adopt(made), deviceKind);
    devices_.back().BuildObjects();
    return true;
}

bool CInputMgr::Fail() {
    Term();
    return false;
}

// started_ and keyboardGrabbed_ record how far this got, so that Fail can undo a partial run
// through Term. Devices are appended to devices_, so Term must come before a second Init.
bool CInputMgr::Init() {
    if (!platform_) return false;
    if (useKeyboardGrab_ && !keyboardGrabbed_) {
        platform_->SetKeyboardGrab(sys_GetMainWindow(), true);
        keyboardGrabbed_ = true;
    }
    input_DisableAccessibilityKeys(*platform_);
    if (!platform_->Start()) return Fail();
    started_ = true;
    std::vector<std::uint32_t> controllers;
    std::vector<std::uint32_t> others;
    if (!platform_->ListDevices(InputDeviceClass::GameController, &controllers)) return Fail();
    if (!platform_->ListDevices(InputDeviceClass::Other, &others)) return Fail();
    devices_.reserve(controllers.size() + others.size() + 2);
    const bool keyboard = AddDevice(InputDeviceClass::Keyboard, 0, INPUT_DEVICE_KEYBOARD);
    const bool mouse = AddDevice(InputDeviceClass::Mouse, 0, INPUT_DEVICE_MOUSE);
    for (const std::uint32_t id : controllers) AddDevice(InputDeviceClass::GameController, id, INPUT_DEVICE_OTHER);
    for (const std::uint32_t id : others) AddDevice(InputDeviceClass::Other, id, INPUT_DEVICE_OTHER);
    // Keyboard and mouse are required; a controller or other device that cannot be created is
    // simply left out.
    if (!keyboard || !mouse) return Fail();
    return true;
}

// The devices are let go before the platform stops. Stop runs only after a successful Start, but
// the hotkey settings are restored even without one, because Init changes them before it calls
// Start.
void CInputMgr::Term() {
    // Each record lets go of its device.
    devices_.clear();
    if (!platform_) return;
    if (started_) platform_->Stop();
    started_ = false;
    if (useKeyboardGrab_ && keyboardGrabbed_) {
        platform_->SetKeyboardGrab(sys_GetMainWindow(), false);
        keyboardGrabbed_ = false;
    }
    input_RestoreAccessibilityKeys(*platform_);
}

void CInputMgr::Update() {
    const PlatformWindowHandle window = sys_GetMainWindow();
    for (InputDevice& device : devices_) device.Read(window);
}

// Lasts only until the next Update, where Read tries to acquire each device again.
void CInputMgr::UnacquireAll() {
    for (InputDevice& device : devices_) device.Unacquire();
}

CInputMgr* CreateInputMgr(IPlatformInput* platform) { return qv_MakeOwned<CInputMgr>(platform).release(); }

// The module reference is taken before the manager is registered and given back after it is taken
// out, so it covers the whole registration. Null, as from a failed CreateInputMgr, is ignored.
void input_RegisterInputMgr(IQVInput* manager) {
    if (!manager) return;
    ireg_AddModuleRef();
    ireg_RegisterImplementation(manager, kQVInputName, kQVInputVersion);
}

void input_UnregisterInputMgr(IQVInput* manager) {
    if (!manager) return;
    ireg_UnregisterImplementation(manager, kQVInputName);
    ireg_ReleaseModuleRef();
}

// The input manager "IQVInput.Default": the keyboard, the mouse and every
// attached game controller, read once per frame.
//
// Its life, run by the client manager:
//   constructor:  CreateInputMgr(sys_GetInputBackend()), input_RegisterInputMgr
//   Init:         Init() when input is enabled; false becomes 28
//   frame:        Update() while the application is active
//   Term:         Term()
//   destructor:   input_UnregisterInputMgr, then Destroy() (slot 15)
#pragma once

#include <cstdint>
#include <vector>

#include "client/input/input_device.h"
#include "platform/window/platform_input.h"
#include "qv_input.h"

class CInputMgr final : public IQVInput {
public:
    explicit CInputMgr(IPlatformInput* platform);
    ~CInputMgr();
    CInputMgr(const CInputMgr&) = delete;
    CInputMgr& operator=(const CInputMgr&) = delete;

    const char* GetClassName() const override;
    QVResult GetNumDevices(std::uint32_t* count) override;
    QVResult GetNumDevicesOfKind(std::uint32_t kind, std::uint32_t* count) override;
    QVResult GetDeviceInfo(std::uint32_t device, InputDeviceInfo* info) override;
    QVResult FindDevice(const char16_t* name, std::uint32_t* device) override;
    QVResult FindDeviceOfKind(std::uint32_t kind, std::uint32_t* device) override;
    QVResult IsDeviceAcquired(std::uint32_t device, bool* acquired) override;
    QVResult GetObjectInfo(std::uint32_t device, std::uint32_t object, InputObjectInfo* info) override;
    QVResult GetNumObjectsOfKind(std::uint32_t device, std::uint32_t category, std::uint32_t* count) override;
    QVResult FindObject(std::uint32_t device, const char16_t* name, std::uint32_t* object) override;
    QVResult FindObjectOfKind(std::uint32_t device, std::uint32_t category, std::uint32_t* object) override;
    QVResult GetObjectValue(std::uint32_t device, std::uint32_t object, float* value) override;
    QVResult GetObjectValues(std::uint32_t device, std::uint32_t first, std::uint32_t count, float* values) override;
    QVResult GetObjectValueRaw(std::uint32_t device, std::uint32_t object, std::uint32_t* value) override;
    QVResult GetObjectStates(std::uint32_t device, std::uint32_t first, std::uint32_t count,
                             std::uint32_t* states) override;
    void Destroy() override;
    bool Init() override;
    void Term() override;
    void Update() override;
    void UnacquireAll() override;

private:
    // Null for an index beyond the devices.
    InputDevice* Device(std::uint32_t index);
    // Creates the device and builds its objects; false when it cannot be made.
    bool AddDevice(InputDeviceClass kind, std::uint32_t id, std::uint32_t deviceKind);
    bool Fail();

    IPlatformInput* const platform_;
    bool started_ = false;
    // The system keys stay inside the window while input runs.
    const bool useKeyboardGrab_ = true;
    bool keyboardGrabbed_ = false;
    std::vector<InputDevice> devices_;
};

// On the engine heap; null when memory is short. The platform may be null
// (Init then fails).
CInputMgr* CreateInputMgr(IPlatformInput* platform);
// Registers it as "IQVInput.Default" version 1, and takes it out again.
void input_RegisterInputMgr(IQVInput* manager);
void input_UnregisterInputMgr(IQVInput* manager);

// What every backend's input device shares: its counted references, its
// object list, the state layout the engine asked for, the acquired flag and
// the bounded buffer of changes. A backend supplies the native states, says
// when the device may be acquired, and records each change as it happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/window/input_objects.h"
#include "platform/window/platform_input.h"

// Buffers larger than this are refused, whatever the setting asks.
inline constexpr std::uint32_t kInputMaxBufferEvents = 65536;

class InputDeviceBase : public IPlatformInputDevice {
public:
    InputDeviceBase(std::string name, std::string product, std::vector<InputNativeObject> objects);
    InputDeviceBase(const InputDeviceBase&) = delete;
    InputDeviceBase& operator=(const InputDeviceBase&) = delete;

    void AddRef() override { ++references_; }
    void Release() override;

    bool GetNames(std::string* instanceName, std::string* productName) override;
    bool EnumObjects(std::uint32_t typeBits, std::vector<std::uint32_t>* typeIds) override;
    bool DescribeObject(std::uint32_t typeId, InputObjectDesc* desc) override;
    bool GetRange(std::uint32_t typeId, std::int32_t* minimum, std::int32_t* maximum) override;
    bool SetWindow(PlatformWindowHandle window) override;
    bool SetDataFormat(const std::uint32_t* typeIds, std::uint32_t count, bool relativeAxes) override;
    bool SetBufferSize(std::uint32_t events) override;
    bool Acquire() override;
    void Unacquire() override;
    bool Poll() override { return true; }
    bool GetState(std::uint32_t* values, std::uint32_t count) override;
    bool GetEvents(InputEvent* events, std::uint32_t max, std::uint32_t* count, bool peek, bool* overflow) override;

    // The system takes the device away (the window lost the focus).
    void Lose() { Unacquire(); }
    bool IsAcquired() const { return acquired_; }
    PlatformWindowHandle GetWindow() const { return window_; }
    const std::vector<InputNativeObject>& Objects() const { return objects_; }
    // The native index of a type id, or -1.
    std::ptrdiff_t IndexOf(std::uint32_t typeId) const;

protected:
    virtual ~InputDeviceBase() = default;

    // Whether the device may be acquired now (the window has the focus).
    virtual bool CanAcquire() = 0;
    // The current state of every native object, in their order; relative
    // axes give their motion since the last read when asked so.
    virtual void ReadNativeStates(std::uint32_t* states, bool relativeAxes) = 0;
    virtual void OnAcquired() {}
    virtual void OnUnacquired() {}
    // The range of an absolute axis; false when the device does not say.
    virtual bool GetAxisRange(std::size_t nativeIndex, std::int32_t* minimum, std::int32_t* maximum);

    // A change of a native object while acquired: buffered when the object
    // is in the layout.
    void RecordChange(std::size_t nativeIndex, std::uint32_t data);
    bool DescribesItself() const { return describes_; }
    void SetDescribes(bool describes) { describes_ = describes; }

private:
    // Main thread only, as every input call.
    std::uint32_t references_ = 1;
    std::string name_;
    std::string product_;
    bool describes_ = true;
    std::vector<InputNativeObject> objects_;
    PlatformWindowHandle window_ = 0;
    bool hasFormat_ = false;
    bool relativeAxes_ = false;
    // The layout slot of each native object, or -1.
    std::vector<std::int32_t> slotOf_;
    std::uint32_t slotCount_ = 0;
    std::uint32_t bufferSize_ = 0;
    std::deque<InputEvent> buffer_;
    bool overflow_ = false;
    bool acquired_ = false;
    std::vector<std::uint32_t> native_;
};

/*
 * Gives an engine-side view of a device's native objects, either as a whole state or as buffered
 * changes. The layout and the buffer size must be set before Acquire, since both are refused while
 * the device is acquired, and both ways of reading work only while it is. slotOf_ and native_ run
 * parallel to objects_, so one native index serves all three. GetState asks the backend for fresh
 * values, while RecordChange fills the queue that GetEvents drains.
 */
#include "platform/window/input_device_base.h"

#include <utility>

// objects_ is declared before slotOf_ and native_, so it is already filled when its size is used
// for them; reordering the members would break this.
InputDeviceBase::InputDeviceBase(std::string name, std::string product, std::vector<InputNativeObject> objects)
    : name_(std::move(name)), product_(std::move(product)), objects_(std::move(objects)),
      slotOf_(objects_.size(), -1), native_(objects_.size(), 0) {}

void InputDeviceBase::Release() {
    // The count starts at 1 for the creator. The last release deletes the object, so it must come
    // from new and must not be touched afterwards.
    if (--references_ == 0) delete this;
}

bool InputDeviceBase::GetNames(std::string* instanceName, std::string* productName) {
    if (!describes_) return false;
    if (instanceName) *instanceName = name_;
    if (productName) *productName = product_;
    return true;
}

bool InputDeviceBase::EnumObjects(std::uint32_t typeBits, std::vector<std::uint32_t>* typeIds) {
    if (!typeIds) return false;
    typeIds->clear();
    for (const InputNativeObject& object : objects_) {
        // Only the low byte of the id takes part in the match; higher bits never select an object.
        if (object.typeId & typeBits & 0xFF) typeIds->push_back(object.typeId);
    }
    return true;
}

std::ptrdiff_t InputDeviceBase::IndexOf(std::uint32_t typeId) const {
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        if (objects_[i].typeId == typeId) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

bool InputDeviceBase::DescribeObject(std::uint32_t typeId, InputObjectDesc* desc) {
    const std::ptrdiff_t index = IndexOf(typeId);
    if (index < 0 || !desc) return false;
    *desc = objects_[static_cast<std::size_t>(index)].desc;
    return true;
}

bool InputDeviceBase::GetRange(std::uint32_t typeId, std::int32_t* minimum, std::int32_t* maximum) {
    const std::ptrdiff_t index = IndexOf(typeId);
    if (index < 0 || !minimum || !maximum) return false;
    if (!(typeId & kInputTypeAbsoluteAxis)) return false;
    return GetAxisRange(static_cast<std::size_t>(index), minimum, maximum);
}

bool InputDeviceBase::GetAxisRange(std::size_t, std::int32_t*, std::int32_t*) { return false; }

bool InputDeviceBase::SetWindow(PlatformWindowHandle window) {
    window_ = window;
    return window != 0;
}

bool InputDeviceBase::SetDataFormat(const std::uint32_t* typeIds, std::uint32_t count, bool relativeAxes) {
    if (acquired_ || (count != 0 && !typeIds)) return false;
    // Built aside and moved in only when every id is known, so a refused layout leaves the
    // previous one in force. If an id is repeated, its last position wins.
    std::vector<std::int32_t> slots(objects_.size(), -1);
    for (std::uint32_t slot = 0; slot < count; ++slot) {
        const std::ptrdiff_t index = IndexOf(typeIds[slot]);
        if (index < 0) return false;
        slots[static_cast<std::size_t>(index)] = static_cast<std::int32_t>(slot);
    }
    slotOf_ = std::move(slots);
    slotCount_ = count;
    relativeAxes_ = relativeAxes;
    hasFormat_ = true;
    return true;
}

bool InputDeviceBase::SetBufferSize(std::uint32_t events) {
    // A size over the limit is refused, not cut down, and the old size stays.
    if (acquired_ || events > kInputMaxBufferEvents) return false;
    bufferSize_ = events;
    return true;
}

bool InputDeviceBase::Acquire() {
    if (acquired_) return true;
    if (!hasFormat_ || !CanAcquire()) return false;
    // Set before the read and the hook, because RecordChange drops changes while this is false.
    acquired_ = true;
    buffer_.clear();
    overflow_ = false;
    // The first relative read starts from here.
    ReadNativeStates(native_.data(), relativeAxes_);
    OnAcquired();
    return true;
}

void InputDeviceBase::Unacquire() {
    if (!acquired_) return;
    acquired_ = false;
    buffer_.clear();
    overflow_ = false;
    OnUnacquired();
}

bool InputDeviceBase::GetState(std::uint32_t* values, std::uint32_t count) {
    // All checks come before the native read, so a refused call does not use up relative motion.
    if (!acquired_ || (count != 0 && !values) || count != slotCount_) return false;
    ReadNativeStates(native_.data(), relativeAxes_);
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        // Objects outside the layout are read but not copied out.
        if (slotOf_[i] >= 0) values[slotOf_[i]] = native_[i];
    }
    return true;
}

bool InputDeviceBase::GetEvents(InputEvent* events, std::uint32_t max, std::uint32_t* count, bool peek,
                                bool* overflow) {
    if (count) *count = 0;
    if (overflow) *overflow = false;
    if (!acquired_ || !count || (!events && !peek)) return false;
    if (overflow) *overflow = overflow_;
    const std::uint32_t available = static_cast<std::uint32_t>(buffer_.size());
    // With 5 events waiting and max 3, a plain read returns 3 and leaves 2, and a peek with an
    // array copies 3 and leaves 5. A peek without an array copies nothing and reports 5, whatever
    // max is.
    const std::uint32_t taken = events ? (available < max ? available : max) : 0;
    for (std::uint32_t i = 0; i < taken; ++i) events[i] = buffer_[i];
    *count = peek && !events ? available : taken;
    if (!peek) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + taken);
        // The overflow mark lasts until a read really removes events, so peeking does not lose it.
        if (taken > 0) overflow_ = false;
    }
    return true;
}

void InputDeviceBase::RecordChange(std::size_t nativeIndex, std::uint32_t data) {
    // Without a buffer nothing is kept, and nothing is lost either.
    if (!acquired_ || bufferSize_ == 0 || nativeIndex >= slotOf_.size() || slotOf_[nativeIndex] < 0) return;
    // When full, the newest change is dropped and the older ones are kept.
    if (buffer_.size() >= bufferSize_) {
        overflow_ = true;
        return;
    }
    InputEvent event;
    // Offsets are in bytes into the array of 32-bit values GetState fills, so slot 3 gives 12.
    event.offset = static_cast<std::uint32_t>(slotOf_[nativeIndex]) * 4;
    event.data = data;
    buffer_.push_back(event);
}

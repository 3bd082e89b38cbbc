/*
 * Carries out the buffer and query calls. Each goes to the real object first, so the caller gets
 * the real result, and while the device records it also logs a text and a closure that repeats the
 * call. Lock and Unlock work as a pair: Lock notes where the caller writes, Unlock copies those
 * bytes, and on replay a shared slot carries the new pointer from one closure to the other.
 * GetData also stores its answer, as the counterpart of what a replay outputs.
 */
#include <cstring>

#include "render/support/forwarding/forwarding_device.h"

namespace gfx::forwarding {

template <class Interface>
FwdBuffer<Interface>::FwdBuffer(FwdDevice* device, Interface* real) : device_(device), real_(real) {
    device_->AddRef();
    BufferDesc desc;
    if (real_->GetDesc(&desc) == OK) length_ = desc.size;
}

template <class Interface>
FwdBuffer<Interface>::~FwdBuffer() {
    // Forget comes before the release because the table is keyed by the real pointer, whose
    // address may be reused once the object is gone. The device goes last, as this may be its
    // final reference.
    device_->Forget(real_);
    real_->Release();
    device_->Release();
}

template <class Interface>
Result FwdBuffer<Interface>::GetDevice(IDevice** device) {
    if (!device) return ERR_INVALIDCALL;
    // The caller gets the wrapping device with a reference of its own to release, so its further
    // calls still pass through the layer.
    device_->AddRef();
    *device = device_;
    return OK;
}

// A recorded lock keeps where the caller writes; the unlock copies what was
// written, so the replay writes the same bytes through its own lock.
template <class Interface>
Result FwdBuffer<Interface>::Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) {
    const Result result = real_->Lock(offset, size, data, flags);
    if (!device_->Recording()) return result;
    lockedData_ = result == OK && data ? static_cast<std::uint8_t*>(*data) : nullptr;
    // Size 0 means everything from offset on: in a buffer of 1024 bytes, offset 256 with size 0
    // gives 768.
    lockedBytes_ = size == 0 && offset < length_ ? length_ - offset : size;
    replayLock_ = std::make_shared<void*>(nullptr);
    device_->Log(device_->Object(this) + ".Lock", Describe(result),
                 [&] { return Join(Describe(offset), Describe(size), Describe(flags)); },
                 [offset, size, flags, real = real_, slot = replayLock_](ReplayContext&) {
                     void* again = nullptr;
                     *slot = real->Lock(offset, size, &again, flags) == OK ? again : nullptr;
                 });
    return result;
}

template <class Interface>
Result FwdBuffer<Interface>::Unlock() {
    std::vector<std::uint8_t> written;
    // The copy must precede the real Unlock, after which the mapped memory is no longer ours to
    // read.
    if (device_->Recording() && lockedData_) written.assign(lockedData_, lockedData_ + lockedBytes_);
    const Result result = real_->Unlock();
    if (!device_->Recording()) return result;
    // Without a recorded Lock there is no slot yet; an empty one keeps the closure valid, and its
    // replay then only unlocks.
    if (!replayLock_) replayLock_ = std::make_shared<void*>(nullptr);
    // Built before written is moved into the closure, which would leave nothing to describe.
    const std::string bytes = DescribeBytes(written.data(), written.size());
    device_->Log(device_->Object(this) + ".Unlock", Describe(result), [&] { return bytes; },
                 [real = real_, slot = replayLock_, written = std::move(written)](ReplayContext&) {
                     // A replayed Lock that failed left the slot null, so the copy is skipped.
                     if (*slot && !written.empty()) std::memcpy(*slot, written.data(), written.size());
                     *slot = nullptr;
                     real->Unlock();
                 });
    lockedData_ = nullptr;
    lockedBytes_ = 0;
    replayLock_.reset();
    return result;
}

// The member bodies are visible only in this source, so both instantiations must be made here for
// other sources to link.
template class FwdBuffer<IVertexBuffer>;
template class FwdBuffer<IIndexBuffer>;

FwdQuery::FwdQuery(FwdDevice* device, IQuery* real) : device_(device), real_(real) { device_->AddRef(); }

FwdQuery::~FwdQuery() {
    real_->Release();
    device_->Release();
}

Result FwdQuery::Issue(std::uint32_t flags) {
    const Result result = real_->Issue(flags);
    if (device_->Recording()) device_->Log(device_->Object(this, real_) + ".Issue", Describe(result), [&] { return Describe(flags); },
                 [real = real_, flags](ReplayContext&) { real->Issue(flags); });
    return result;
}

// The answer is logged as an output; a replay asks again into scratch
// memory of the same size.
Result FwdQuery::GetData(void* data, std::uint32_t size, std::uint32_t flags) {
    const Result result = real_->GetData(data, size, flags);
    if (!device_->Recording()) return result;
    device_->Log(device_->Object(this, real_) + ".GetData", Describe(result),
                 [&] { return Join(Describe(size), Describe(flags)); },
                 [real = real_, size, flags, wanted = data != nullptr, done = result == OK](ReplayContext& context) {
                     // Replay and recording cap the answer alike, so their outputs have equal
                     // length: size 8 gives 8 bytes, size 100 gives 64.
                     std::uint8_t again[64] = {};
                     const std::uint32_t asked = size < sizeof again ? size : sizeof again;
                     Result answer = real->GetData(wanted ? again : nullptr, asked, flags);
                     // A poll that found the answer finds it again, however
                     // long the replayed work takes.
                     while (done && answer == S_NOTDONE) {
                         // Reached only if the recorded poll had succeeded. The flush flag pushes
                         // pending work out so that the wait can end; any result other than
                         // S_NOTDONE leaves the loop.
                         answer = real->GetData(wanted ? again : nullptr, asked, flags | GETDATA_FLUSH);
                     }
                     if (answer != OK) std::memset(again, 0, sizeof again);
                     context.Output(again, asked);
                 });
    // Stays all zeros unless data arrived, but is added for every logged GetData, keeping entries
    // in step with the replay's.
    std::uint8_t answer[64] = {};
    const std::uint32_t asked = size < sizeof answer ? size : sizeof answer;
    if (result == OK && data) std::memcpy(answer, data, asked);
    device_->GetRecorder().AddOutput(answer, asked);
    return result;
}

}  // namespace gfx::forwarding

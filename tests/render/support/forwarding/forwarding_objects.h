// The wrappers of the forwarding layer. Each holds one reference on its
// real object and counts its own; the device keeps a table from real
// buffers to their wrappers so Get calls hand back what the caller knows.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "render/support/forwarding/forwarding_gfx.h"

namespace gfx::forwarding {

// Reference counting shared by the wrappers. A new object starts at one reference, which belongs
// to whoever called new, so a factory hands it out without an AddRef. The count is a plain
// integer, independent of the real object's own count.
template <class Interface>
class Counted : public Interface {
public:
    std::uint32_t AddRef() override { return ++references_; }
    // At zero the wrapper deletes itself, and its destructor gives back what it holds on the real
    // object. The count is taken into a local first because references_ is gone after the delete.
    std::uint32_t Release() override {
        if (references_ == 0) return 0;
        const std::uint32_t left = --references_;
        if (left == 0) delete this;
        return left;
    }
    // Must stay virtual: Release deletes through this base, and the derived destructors do the
    // releasing of the real objects.
    virtual ~Counted() = default;

private:
    std::uint32_t references_ = 1;
};

// A pointed-to argument kept by value for the replay.
template <class T>
class Copied {
public:
    explicit Copied(const T* value) {
        if (value) value_ = *value;
    }
    // The pointer leads into this object, so it is valid only while the Copied itself lives, for
    // instance inside a replay closure. A null argument stays null, which keeps "not given" apart
    // from a default value.
    const T* Get() const { return value_ ? &*value_ : nullptr; }

private:
    std::optional<T> value_;
};

// Argument texts.
std::string Describe(std::uint32_t value);
std::string Describe(std::int32_t value);
std::string Describe(float value);
// Pointers convert implicitly to bool, so a pointer type without an overload of its own lands here
// and is logged as "true" or "false" instead of its contents. Add an overload when a new
// pointed-to argument is to be logged.
std::string Describe(bool value);
std::string Describe(const char* text);
std::string Describe(const Rect* rect);
std::string Describe(const Box* box);
std::string Describe(const Viewport* viewport);
std::string Describe(const Matrix* matrix);
// Bytes by size and a hash, so logs compare without holding pages of text.
std::string DescribeBytes(const void* data, std::size_t size);
// Enums appear as their number, not their name. The cast to unsigned makes a negative enumerator
// read as a large value: -1 becomes 4294967295.
template <class E>
    requires std::is_enum_v<E>
std::string Describe(E value) {
    return Describe(static_cast<std::uint32_t>(value));
}

// The declaration is enough for the pointers below; bodies that call into the device need its full
// definition and therefore stay out of this header.
class FwdDevice;

// Adapter and capability questions go straight to the real shell and leave no trace in a log,
// since recorders belong to devices. CreateDevice is the one call that is not a plain pass-through
// here.
class FwdShell final : public Counted<IShell> {
public:
    // Adopts the caller's reference without an AddRef; the destructor's single Release balances
    // it.
    explicit FwdShell(IShell* real) : real_(real) {}
    ~FwdShell() override { real_->Release(); }
    // Borrowed: no reference is added, so the result is good only while the wrapper or someone
    // else keeps the real shell alive.
    IShell* Real() const { return real_; }

    std::uint32_t GetAdapterCount() override { return real_->GetAdapterCount(); }
    Result GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t flags, AdapterIdentifier* identifier) override {
        return real_->GetAdapterIdentifier(adapter, flags, identifier);
    }
    std::uint32_t GetAdapterModeCount(std::uint32_t adapter, Format format) override {
        return real_->GetAdapterModeCount(adapter, format);
    }
    Result EnumAdapterModes(std::uint32_t adapter, Format format, std::uint32_t mode, DisplayMode* out) override {
        return real_->EnumAdapterModes(adapter, format, mode, out);
    }
    Result GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode* mode) override {
        return real_->GetAdapterDisplayMode(adapter, mode);
    }
    Result GetDeviceCaps(std::uint32_t adapter, DeviceType type, Caps* caps) override {
        return real_->GetDeviceCaps(adapter, type, caps);
    }
    Result CheckDeviceType(std::uint32_t adapter, DeviceType type, Format displayFormat, Format backBufferFormat,
                           bool windowed) override {
        return real_->CheckDeviceType(adapter, type, displayFormat, backBufferFormat, windowed);
    }
    Result CheckDeviceFormat(std::uint32_t adapter, DeviceType type, Format adapterFormat, std::uint32_t usage,
                             ResourceType resourceType, Format checkFormat) override {
        return real_->CheckDeviceFormat(adapter, type, adapterFormat, usage, resourceType, checkFormat);
    }
    Result CheckDeviceMultiSampleType(std::uint32_t adapter, DeviceType type, Format surfaceFormat, bool windowed,
                                      MultisampleType multiSample, std::uint32_t* qualityLevels) override {
        return real_->CheckDeviceMultiSampleType(adapter, type, surfaceFormat, windowed, multiSample, qualityLevels);
    }
    Result CreateDevice(std::uint32_t adapter, DeviceType type, std::uintptr_t focusWindow,
                        std::uint32_t behaviorFlags, PresentParameters* parameters, IDevice** device) override;
    Result GetAdapterMemoryText(std::uint32_t adapter, char* text, std::uint32_t size) override {
        return real_->GetAdapterMemoryText(adapter, text, size);
    }

private:
    IShell* const real_;
};

// Vertex and index buffers share everything but their interface.
template <class Interface>
class FwdBuffer final : public Counted<Interface> {
public:
    // Adopts the caller's reference on real and adds one on the device, which therefore outlives
    // its buffers.
    FwdBuffer(FwdDevice* device, Interface* real);
    ~FwdBuffer() override;

    Interface* Real() const { return real_; }
    Result GetDevice(IDevice** device) override;
    ResourceType GetType() override { return real_->GetType(); }
    Result Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) override;
    Result Unlock() override;
    // Type and description are answered by the real buffer and never logged, as they change
    // nothing a replay depends on.
    Result GetDesc(BufferDesc* desc) override { return real_->GetDesc(desc); }

private:
    FwdDevice* const device_;
    Interface* const real_;
    // Size of the whole buffer in bytes, read once at construction. Lock needs it to work out how
    // far a lock of size 0 reaches; it stays 0 if the description can't be had.
    std::uint32_t length_ = 0;
    // While a recorded lock is open: where the caller writes, how much, and
    // where the replayed lock's pointer will be.
    std::uint8_t* lockedData_ = nullptr;
    // Already resolved to a real byte count, so Unlock can use it directly as the length to copy.
    std::uint32_t lockedBytes_ = 0;
    // Shared by the closures of one Lock and its Unlock: the first stores the pointer it gets on
    // replay, the second writes through it. Shared ownership lets the slot outlive this member,
    // which Unlock resets.
    std::shared_ptr<void*> replayLock_;
};

using FwdVertexBuffer = FwdBuffer<IVertexBuffer>;
using FwdIndexBuffer = FwdBuffer<IIndexBuffer>;

// Only Issue and GetData are logged. Type and data size come directly from the real query.
class FwdQuery final : public Counted<IQuery> {
public:
    FwdQuery(FwdDevice* device, IQuery* real);
    ~FwdQuery() override;

    QueryType GetType() override { return real_->GetType(); }
    std::uint32_t GetDataSize() override { return real_->GetDataSize(); }
    Result Issue(std::uint32_t flags) override;
    Result GetData(void* data, std::uint32_t size, std::uint32_t flags) override;

private:
    FwdDevice* const device_;
    IQuery* const real_;
};

// None of the calls is answered inline, unlike the type and size questions of buffers and queries:
// each has a body that can reach the device and thus its log.
class FwdEffect final : public Counted<IEffect> {
public:
    FwdEffect(FwdDevice* device, IEffect* real);
    ~FwdEffect() override;

    Result GetDevice(IDevice** device) override;
    EffectHandle GetParameter(EffectHandle parent, std::uint32_t index) override;
    EffectHandle GetParameterByName(EffectHandle parent, const char* name) override;
    Result GetParameterDesc(EffectHandle parameter, ParameterDesc* desc) override;
    EffectHandle GetAnnotationByName(EffectHandle object, const char* name) override;
    Result GetString(EffectHandle parameter, const char** text) override;
    Result GetBool(EffectHandle parameter, bool* value) override;
    Result GetValue(EffectHandle parameter, void* data, std::uint32_t bytes) override;
    Result SetValue(EffectHandle parameter, const void* data, std::uint32_t bytes) override;
    EffectHandle GetTechnique(std::uint32_t index) override;
    EffectHandle GetTechniqueByName(const char* name) override;
    Result GetTechniqueDesc(EffectHandle technique, TechniqueDesc* desc) override;
    EffectHandle GetPass(EffectHandle technique, std::uint32_t index) override;
    Result GetPassDesc(EffectHandle pass, PassDesc* desc) override;
    Result ValidateTechnique(EffectHandle technique) override;
    bool IsParameterUsed(EffectHandle parameter, EffectHandle technique) override;
    Result SetTechnique(EffectHandle technique) override;
    EffectHandle GetCurrentTechnique() override;
    Result Begin(std::uint32_t* passes, std::uint32_t flags) override;
    Result BeginPass(std::uint32_t pass) override;
    Result CommitChanges() override;
    Result EndPass() override;
    Result End() override;
    Result OnLostDevice() override;
    Result OnResetDevice() override;

private:
    // Logs "Effect#n.name(args) = result" with the replay.
    template <class MakeArgs, class Again>
    void Log(const char* name, const std::string& result, MakeArgs&& args, Again&& again);

    // A returned handle's name in the log.
    std::string Recording(EffectHandle handle);

    // Wrapper of the device, not the real one, because that is where the recorder is reached.
    FwdDevice* const device_;
    IEffect* const real_;
};

}  // namespace gfx::forwarding

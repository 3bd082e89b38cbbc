// Any bytes as a resource bundle, read at once into resources of a trivial
// type (and a second extension nobody loads). Whatever the bytes, a member
// is only ever handed the bytes its size names, and unloading the bundle
// leaves no resource behind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/bundles/resource_bundle.h"
#include "files/resources/resource_mgr.h"
#include "files/streams/streams.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Keeps each member's bytes; reads them in two parts to exercise the window.
class RawType final : public IResourceType {
public:
    void AddRef() override {}
    void Release() override {}
    void* Load(IInStream* stream, IResourceLoadContext*) override {
        const std::uint64_t length = stream->GetLen();
        if (length > (1u << 20)) return nullptr;
        auto* bytes = new std::string(static_cast<std::size_t>(length), '\0');
        const auto half = static_cast<std::uint32_t>(length / 2);
        const bool ok = stream->Read(bytes->data(), half) == QV_OK &&
                        stream->Read(bytes->data() + half, static_cast<std::uint32_t>(length) - half) == QV_OK;
        Check(ok != stream->ErrorStatus());
        if (!ok || (!bytes->empty() && (*bytes)[0] == '!')) {
            delete bytes;
            return nullptr;
        }
        return bytes;
    }
    void* Finalize(void* loaded, IResourceLoadContext*, const char* name) override {
        Check(name != nullptr);
        return loaded;
    }
    void Discard(void* loaded, IResourceLoadContext*) override { delete static_cast<std::string*>(loaded); }
    bool CanFreeNow(void*) override { return true; }
    void Free(void* data, IResourceLoadContext*) override { delete static_cast<std::string*>(data); }
    std::uint32_t GetMemory(void* data) override {
        return static_cast<std::uint32_t>(static_cast<std::string*>(data)->size());
    }
};

class Context final : public IResourceLoadContext {
public:
    void AddRef() override {}
    void Release() override {}
};

CResourceMgr& Setup() {
    static RawType type;
    static Context context;
    CResourceMgr& mgr = GetResourceMgr();
    static const bool ready = [&] {
        mgr.RegisterType("raw", &type);
        mgr.SetLoadContext(&context);
        return mgr.Init(false);
    }();
    Check(ready);
    return mgr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CResourceMgr& mgr = Setup();
    IInStream* stream = CreateMemInStream(data, static_cast<std::uint32_t>(size), false);
    Check(stream != nullptr);
    CResourceBundle* bundle = CResourceBundle::Create(mgr.GetLoadContext());
    Check(bundle != nullptr);
    bundle->Load(stream);
    stream->Release();
    const ResourceBundleStats stats = bundle->GetStats();
    Check(stats.loaded <= stats.processed && stats.processed <= stats.count);
    Check(stats.count <= size / kBundleMemberMinSize);
    mgr.UnloadBundle(bundle);
    Check(mgr.GetResourceCount() == 0);
    Check(CResourceBundle::GetLiveCount() == 0);
    return 0;
}

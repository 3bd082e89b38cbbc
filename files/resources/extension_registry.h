// Asset handlers by file extension, which the world asset list and resource
// lists use to load any kind of asset by name, and the asset checksum
// records that want to hear of those loads. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class CAssetCRC;

// The handler of one file extension.
class IAssetHandler {
public:
    // True when the load was requested (it may still be under way or fail
    // later); false when nothing could be made for the name.
    virtual bool LoadAsset(const char* name) = 0;
    virtual bool IsAssetLoaded(const char* name) = 0;
    virtual void UnloadAsset(const char* name) = 0;
    // The bytes the loaded asset holds; false when it is not loaded.
    virtual bool GetAssetMemory(const char* name, std::uint32_t* bytes) = 0;

protected:
    ~IAssetHandler() = default;
};

// An extension or type name as the registries keep it: at most 15
// characters. Longer names are refused at registration: cut, they could
// never be found or removed by the name they were registered under.
inline constexpr std::uint32_t kExtensionNameChars = 15;

// A name the registries can keep whole (not null, at most 15 characters).
bool IsRegistrableExtension(const char* extension);

class CExtensionRegistry {
public:
    static constexpr std::uint32_t kReservedEntries = 16;

    CExtensionRegistry();
    CExtensionRegistry(const CExtensionRegistry&) = delete;
    CExtensionRegistry& operator=(const CExtensionRegistry&) = delete;

    // False for a null handler, an extension longer than 15 characters or
    // one already present (letter case ignored). The handler is borrowed,
    // not owned.
    bool Register(const char* extension, IAssetHandler* handler);
    bool Unregister(const char* extension);
    // The first handler whose extension matches, letter case ignored.
    IAssetHandler* Find(const char* extension) const;

    // Null is ignored; the same listener may be added twice.
    void AddListener(CAssetCRC* listener);
    // Removes the first entry equal to the listener.
    bool RemoveListener(CAssetCRC* listener);
    const std::vector<CAssetCRC*>& GetListeners() const { return listeners_; }

private:
    struct ExtensionEntry {
        char extension[kExtensionNameChars + 1];
        IAssetHandler* handler;
    };

    std::vector<ExtensionEntry> entries_;
    std::vector<CAssetCRC*> listeners_;
};

// Made on first use.
CExtensionRegistry& GetExtensionRegistry();

/*
 * Keeps two independent lists: handlers looked up by extension, and listeners for asset loads.
 * Lookups are linear and ignore letter case. Both lists hold borrowed pointers, so an owner must
 * remove its entry before the object goes away.
 */
#include "files/resources/extension_registry.h"

#include <algorithm>

#include "core/base/strings.h"

CExtensionRegistry& GetExtensionRegistry() {
    static CExtensionRegistry registry;
    return registry;
}

CExtensionRegistry::CExtensionRegistry() { entries_.reserve(kReservedEntries); }

bool IsRegistrableExtension(const char* extension) {
    if (!extension) return false;
    // The bound is inclusive to reach the terminator: a 15-character name has it at index 15 and
    // passes, a 16-character one fails. No more than 16 characters are read.
    for (std::uint32_t i = 0; i <= kExtensionNameChars; ++i) {
        if (extension[i] == 0) return true;
    }
    return false;
}

bool CExtensionRegistry::Register(const char* extension, IAssetHandler* handler) {
    if (!handler || !IsRegistrableExtension(extension)) return false;
    ExtensionEntry entry{};
    SafeStrcpy(entry.extension, extension, sizeof(entry.extension));
    // With "dds" present, "DDS" is refused too, so an extension has at most one entry and
    // Unregister needs to erase only one.
    if (Find(entry.extension)) return false;
    entry.handler = handler;
    entries_.push_back(entry);
    return true;
}

bool CExtensionRegistry::Unregister(const char* extension) {
    if (!extension) return false;
    const auto found = std::find_if(entries_.begin(), entries_.end(), [extension](const ExtensionEntry& entry) {
        return SafeStrEqualNoCase(entry.extension, extension);
    });
    if (found == entries_.end()) return false;
    entries_.erase(found);
    return true;
}

IAssetHandler* CExtensionRegistry::Find(const char* extension) const {
    if (!extension) return nullptr;
    for (const ExtensionEntry& entry : entries_) {
        if (SafeStrEqualNoCase(entry.extension, extension)) return entry.handler;
    }
    return nullptr;
}

void CExtensionRegistry::AddListener(CAssetCRC* listener) {
    if (listener) listeners_.push_back(listener);
}

bool CExtensionRegistry::RemoveListener(CAssetCRC* listener) {
    const auto found = std::find(listeners_.begin(), listeners_.end(), listener);
    if (found == listeners_.end()) return false;
    // A listener added twice stays listed once after this, so each AddListener needs its own
    // removal.
    listeners_.erase(found);
    return true;
}

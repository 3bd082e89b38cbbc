/*
 * Turns a text file into a list of entries and drives each entry through the handler that its
 * name's extension selects. Read unloads the old set before it replaces it. LoadAll sorts the
 * names still to be loaded through a load order list and sets an entry's loaded flag when its
 * handler accepts the asset; UnloadAll goes by that flag and clears it again.
 */
#include "files/resources/resource_list.h"

#include "core/base/strings.h"
#include "files/assets/load_order_list.h"
#include "files/manager/file_mgr.h"
#include "files/resources/extension_registry.h"
#include "files/streams/stream_line.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The handler of the name's extension; null without an extension or handler.
IAssetHandler* HandlerFor(const std::string& name) {
    const int at = FindFileExtension(name.c_str());
    if (at < 0) return nullptr;
    return GetExtensionRegistry().Find(name.c_str() + at);
}

}  // namespace

bool ParseResourceListLine(const char* line, std::string* name) {
    const char* start = line;
    while (IsBlank(*start)) ++start;
    if (*start == '[') return false;
    // For "  a.txt  ; note" the end first stops at ';', then steps back over the two blanks, which
    // leaves "a.txt". A comment-only line gives an empty name and still returns true.
    const char* end = start;
    while (*end && *end != ';') ++end;
    while (end > start && IsBlank(end[-1])) --end;
    name->assign(start, end);
    return true;
}

bool CResourceList::Read(const char* path) {
    // Comes before the clear, as the loaded flags are the record of what has to be unloaded.
    UnloadAll();
    entries_.clear();
    IInStream* const stream = GetFileMgr().OpenFile(path);
    if (!stream) return false;
    entries_.reserve(kResourceListReserved);
    char line[kResourceListLineChars + 1];
    std::string name;
    while (ReadStreamLine(stream, line, kResourceListLineChars)) {
        if (ParseResourceListLine(line, &name)) entries_.push_back({false, name});
    }
    stream->Release();
    return true;
}

void CResourceList::LoadAll() {
    CLoadOrderList order;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        // The entry's index travels with its name, so a sorted position can be traced back to its
        // entry.
        if (!entries_[i].loaded) order.AddFile(entries_[i].name.c_str(), i);
    }
    order.Sort();
    for (std::uint32_t i = 0; i < order.GetCount(); ++i) {
        Entry& entry = entries_[order.GetUserIndex(i)];
        if (entry.name.empty()) continue;
        IAssetHandler* const handler = HandlerFor(entry.name);
        if (handler && handler->LoadAsset(entry.name.c_str())) entry.loaded = true;
    }
}

void CResourceList::UnloadAll() {
    for (Entry& entry : entries_) {
        if (!entry.loaded) continue;
        IAssetHandler* const handler = HandlerFor(entry.name);
        if (!handler) continue;
        handler->UnloadAsset(entry.name.c_str());
        entry.loaded = false;
    }
}

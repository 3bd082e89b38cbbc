/*
 * Keeps named properties in two arrays: `entries` in order of arrival, and `sorted`, pointers into
 * `entries` ordered by name for binary search. FindOrAdd returns the property of a name, growing
 * the arrays through Reserve when a new one does not fit, and a setter then fills it. Each setter
 * first runs ResetProperty, which frees an earlier heap text. A pointer from FindOrAdd holds only
 * until the arrays next grow, because Reserve moves the entries.
 */
#include "server/objects/object_props.h"

#include <cstring>
#include <new>

#include "core/memory/mem.h"

namespace {

// The property a new entry starts as: an empty text, the identity rotation.
void ResetProperty(ObjectProperty& prop) {
    // The old pointer is freed unseen, so it must be null or a text this property owns.
    mem_Free(prop.heapText);
    prop.heapText = nullptr;
    prop.type = kPropString;
    prop.boolValue = 0;
    prop.reserved = 0;
    prop.intValue = 0;
    std::memset(prop.inlineText, 0, sizeof(prop.inlineText));
    prop.vector = QVVector();
    prop.rotation = QVRotation();
}

// The texts go first, since the pointers to them lie in the entries.
void ReleaseArrays(ObjectPropList& list) {
    DestroyObjectProps(list.entries, list.count);
    mem_Free(list.entries);
    mem_Free(list.sorted);
}

// Names are kept to 31 characters: longer ones are cut (and may then meet).
void CutName(const char* name, char (&out)[kPropNameChars]) {
    // A null name becomes the empty key, so null and "" find the same property.
    const char* const text = name ? name : "";
    std::size_t length = 0;
    while (length < kPropNameChars - 1 && text[length]) ++length;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

}  // namespace

void DestroyObjectProps(ObjectPropEntry* entries, std::uint32_t count) {
    if (!entries) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        mem_Free(entries[i].prop.heapText);
        // Cleared so that a second pass over the same entries frees nothing twice.
        entries[i].prop.heapText = nullptr;
    }
}

bool ObjectPropList::Reserve(std::uint32_t n) {
    if (n <= capacity) return true;
    auto* const newEntries = static_cast<ObjectPropEntry*>(mem_Alloc(sizeof(ObjectPropEntry) * std::size_t{n}));
    auto* const newSorted = static_cast<ObjectPropEntry**>(mem_Alloc(sizeof(ObjectPropEntry*) * std::size_t{n}));
    // The list is untouched until both arrays exist, so on failure it stays usable at its old
    // size.
    if (!newEntries || !newSorted) {
        mem_Free(newEntries);
        mem_Free(newSorted);
        return false;
    }
    // The texts move with their entries.
    if (count) std::memcpy(static_cast<void*>(newEntries), entries, sizeof(ObjectPropEntry) * std::size_t{count});
    // Each pointer is moved to the same index in the new array: one to old entry 2 now leads to
    // new entry 2. This needs the old arrays, so they are freed afterwards.
    for (std::uint32_t i = 0; i < count; ++i) newSorted[i] = newEntries + (sorted[i] - entries);
    mem_Free(entries);
    mem_Free(sorted);
    entries = newEntries;
    sorted = newSorted;
    capacity = n;
    release = ReleaseArrays;
    return true;
}

ObjectProperty* ObjectPropList::FindOrAdd(const char* name) {
    char key[kPropNameChars];
    CutName(name, key);
    std::uint32_t low = 0;
    std::uint32_t high = count;
    // Ends with `low` at the place where the key belongs. With "a", "c", "d" and key "b": mid 1 is
    // "c", so high = 1; mid 0 is "a", so low = 1, and "b" goes in before "c".
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        const int order = std::strcmp(sorted[mid]->name, key);
        if (order == 0) return &sorted[mid]->prop;
        if (order < 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    // The first test keeps the new capacity from wrapping around.
    if (count == capacity && (capacity > UINT32_MAX - kPropListGrowth || !Reserve(count + kPropListGrowth))) {
        return nullptr;
    }
    ObjectPropEntry* const entry = &entries[count];
    std::memcpy(entry->name, key, sizeof(key));
    // The entry's memory is raw or left from before Empty, so the pointer must be null before
    // ResetProperty frees it.
    entry->prop.heapText = nullptr;
    ResetProperty(entry->prop);
    std::memmove(&sorted[low + 1], &sorted[low], sizeof(ObjectPropEntry*) * std::size_t{count - low});
    sorted[low] = entry;
    ++count;
    return &entry->prop;
}

// The arrays and their capacity stay for the next use.
void ObjectPropList::Empty() {
    DestroyObjectProps(entries, count);
    count = 0;
}

bool prop_SetText(ObjectProperty& prop, std::uint16_t type, const char* text) {
    const char* const value = text ? text : "";
    const std::size_t bytes = std::strlen(value) + 1;
    char* copy = nullptr;
    // `bytes` counts the terminator. The copy is made before the reset, which would already have
    // lost the old value if the allocation then failed.
    if (bytes > kPropInlineTextBytes) {
        copy = static_cast<char*>(mem_Alloc(bytes));
        if (!copy) return false;
        std::memcpy(copy, value, bytes);
    }
    ResetProperty(prop);
    prop.type = type;
    if (copy) {
        prop.heapText = copy;
    } else {
        std::memcpy(prop.inlineText, value, bytes);
    }
    return true;
}

void prop_SetVector(ObjectProperty& prop, std::uint16_t type, const QVVector& value) {
    ResetProperty(prop);
    prop.type = type;
    prop.vector = value;
}

void prop_SetRotation(ObjectProperty& prop, const QVRotation& value) {
    ResetProperty(prop);
    prop.type = kPropRotation;
    prop.rotation = value;
}

void prop_SetReal(ObjectProperty& prop, float value) {
    ResetProperty(prop);
    prop.type = kPropReal;
    prop.realValue = value;
}

void prop_SetInt(ObjectProperty& prop, std::int32_t value) {
    ResetProperty(prop);
    prop.type = kPropInt;
    prop.intValue = value;
}

void prop_SetBool(ObjectProperty& prop, bool value) {
    ResetProperty(prop);
    prop.type = kPropBool;
    prop.boolValue = value ? 1 : 0;
}

// The property list of an object create request: the named, typed values a
// class reads in OnCreated (from the world's server part, a property string
// or a saved game). The engine fills and frees the list; a module only looks
// properties up, through the inline lookups below.
//
// Entries are 92 bytes {name[32], property}, with a second array of entry
// pointers kept sorted by name. Names are cut to 31 characters, so two names
// that agree in their first 31 characters are the same property.
#pragma once

#include <cstdint>
#include <cstring>

#include "qv_math_rotation.h"
#include "qv_math_vector.h"

// Property types, as the world's server part and the class descriptions
// give them. 0, 7 and 8 are all texts (the module tells them apart).
inline constexpr std::uint16_t kPropString = 0;
inline constexpr std::uint16_t kPropVector = 1;
inline constexpr std::uint16_t kPropColour = 2;
inline constexpr std::uint16_t kPropReal = 3;
inline constexpr std::uint16_t kPropBool = 4;
inline constexpr std::uint16_t kPropInt = 5;
inline constexpr std::uint16_t kPropRotation = 6;
inline constexpr std::uint16_t kPropText7 = 7;
inline constexpr std::uint16_t kPropText8 = 8;

inline constexpr std::uint32_t kPropNameChars = 32;
// A text of fewer bytes (its terminator included) is kept in the property.
inline constexpr std::uint32_t kPropInlineTextBytes = 16;
// What a full list grows by.
inline constexpr std::uint32_t kPropListGrowth = 6;

inline bool qv_IsTextProp(std::uint16_t type) { return type == kPropString || type == kPropText7 || type == kPropText8; }

// 4-byte packing keeps the entry at 92 bytes with its one pointer.
#pragma pack(push, 4)
struct ObjectProperty {
    // The text when it did not fit inline; owned by the engine.
    char* heapText;
    std::uint16_t type;
    std::uint8_t boolValue;
    std::uint8_t reserved;
    union {
        std::int32_t intValue;
        float realValue;
    };
    char inlineText[kPropInlineTextBytes];
    QVVector vector;
    QVRotation rotation;

    const char* GetText() const { return heapText ? heapText : inlineText; }
};

struct ObjectPropEntry {
    char name[kPropNameChars];
    ObjectProperty prop;
};
#pragma pack(pop)
static_assert(sizeof(ObjectPropEntry) == 92, "the entries of a property list are 92 bytes");

struct ObjectPropList {
    ObjectPropList() = default;
    ~ObjectPropList() { Free(); }
    ObjectPropList(const ObjectPropList&) = delete;
    ObjectPropList& operator=(const ObjectPropList&) = delete;
    ObjectPropList(ObjectPropList&& other) noexcept { Take(other); }
    ObjectPropList& operator=(ObjectPropList&& other) noexcept {
        if (this != &other) {
            Free();
            Take(other);
        }
        return *this;
    }

    // --- lookups (inline: modules use them) ------------------------------------
    // The property of that name, or null.
    const ObjectProperty* Find(const char* name) const {
        if (!name || !sorted) return nullptr;
        std::uint32_t low = 0;
        std::uint32_t high = count;
        while (low < high) {
            const std::uint32_t mid = low + (high - low) / 2;
            const int order = std::strncmp(sorted[mid]->name, name, kPropNameChars - 1);
            if (order == 0) return &sorted[mid]->prop;
            if (order < 0) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        return nullptr;
    }
    // The value of a property of the matching kind, else the fallback.
    const char* GetText(const char* name, const char* fallback = "") const {
        const ObjectProperty* const prop = Find(name);
        return prop && qv_IsTextProp(prop->type) ? prop->GetText() : fallback;
    }
    QVVector GetVector(const char* name, const QVVector& fallback = QVVector()) const {
        const ObjectProperty* const prop = Find(name);
        return prop && (prop->type == kPropVector || prop->type == kPropColour) ? prop->vector : fallback;
    }
    QVRotation GetRotation(const char* name, const QVRotation& fallback = QVRotation()) const {
        const ObjectProperty* const prop = Find(name);
        return prop && prop->type == kPropRotation ? prop->rotation : fallback;
    }
    float GetReal(const char* name, float fallback = 0.0f) const {
        const ObjectProperty* const prop = Find(name);
        return prop && prop->type == kPropReal ? prop->realValue : fallback;
    }
    std::int32_t GetInt(const char* name, std::int32_t fallback = 0) const {
        const ObjectProperty* const prop = Find(name);
        return prop && prop->type == kPropInt ? prop->intValue : fallback;
    }
    bool GetBool(const char* name, bool fallback = false) const {
        const ObjectProperty* const prop = Find(name);
        return prop && prop->type == kPropBool ? prop->boolValue != 0 : fallback;
    }
    std::uint32_t Count() const { return count; }
    // In name order; null past the count.
    const ObjectPropEntry* EntryAt(std::uint32_t index) const { return index < count ? sorted[index] : nullptr; }

    // --- the engine's (defined in the engine only) ---------------------------
    // Room for n entries, the present ones copied over; false, with the list
    // as it was, when memory runs out.
    bool Reserve(std::uint32_t n);
    // The property of the name, added (a text property with an empty text)
    // when it is missing; the list grows to count + 6 when full. Null when
    // memory runs out.
    ObjectProperty* FindOrAdd(const char* name);
    // Every entry goes; the room stays.
    void Empty();

    // Gives the arrays back to the engine (through the engine's own
    // function, so a module may let a list go too).
    void Free() {
        if (release) release(*this);
        entries = nullptr;
        sorted = nullptr;
        count = 0;
        capacity = 0;
        release = nullptr;
    }

    ObjectPropEntry* entries = nullptr;
    ObjectPropEntry** sorted = nullptr;
    std::uint32_t count = 0;
    std::uint32_t capacity = 0;
    // Set by the engine when it allocates the arrays.
    void (*release)(ObjectPropList& list) = nullptr;

private:
    void Take(ObjectPropList& other) {
        entries = other.entries;
        sorted = other.sorted;
        count = other.count;
        capacity = other.capacity;
        release = other.release;
        other.entries = nullptr;
        other.sorted = nullptr;
        other.count = 0;
        other.capacity = 0;
        other.release = nullptr;
    }
};

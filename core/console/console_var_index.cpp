#include "core/console/console_var_index.h"

#include <cstring>

#include "core/console/console_state.h"

namespace {

constexpr std::uint32_t kFirstSlotCount = 64;

inline std::uint64_t Load8(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof(word));
    return word;
}

inline std::uint64_t LoadShort(const unsigned char* p, std::size_t length) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, length);
    return word;
}

// Letters in either case differ only in bit 0x20, so a hash of every byte
// with that bit set is the same for names that are equal ignoring case.
constexpr std::uint64_t kCaseBits = 0x2020202020202020ull;
constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

inline std::uint64_t Mix(std::uint64_t hash, std::uint64_t word) {
    hash = (hash ^ (word | kCaseBits)) * kMultiplier;
    return hash ^ (hash >> 32);
}

// Eight bytes at a time (the last eight overlap the ones before); also
// measures the name.
inline std::uint32_t HashName(const char* name, std::uint32_t* length) {
    const std::size_t size = std::strlen(name);
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    std::uint64_t hash = 0x243F6A8885A308D3ull ^ size;
    if (size >= 8) {
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) hash = Mix(hash, Load8(p + i));
        if (i < size) hash = Mix(hash, Load8(p + size - 8));
    } else {
        hash = Mix(hash, LoadShort(p, size));
    }
    hash *= kMultiplier;
    *length = static_cast<std::uint32_t>(size);
    return static_cast<std::uint32_t>(hash ^ (hash >> 29));
}

// Whether eight bytes of one name equal eight of the other ignoring ASCII
// case: they may differ only in bit 0x20, and only in letters.
inline bool SameWordNoCase(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t difference = a ^ b;
    if (difference == 0) return true;
    if (difference & ~kCaseBits) return false;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const std::uint64_t lowered = a | kCaseBits;
    const std::uint64_t low = lowered & kLow7;                 // per byte, no carry between bytes
    const std::uint64_t atLeastA = low + 0x1F1F1F1F1F1F1F1Full;  // bit 7 when >= 'a'
    const std::uint64_t pastZ = low + 0x0505050505050505ull;     // bit 7 when >= '{'
    const std::uint64_t letters = atLeastA & ~pastZ & ~lowered & kHigh;
    return (((difference & kCaseBits) << 2) & ~letters) == 0;
}

inline bool SameName(const char* a, const char* b, std::size_t length) {
    const auto* pa = reinterpret_cast<const unsigned char*>(a);
    const auto* pb = reinterpret_cast<const unsigned char*>(b);
    if (length < 8) return SameWordNoCase(LoadShort(pa, length), LoadShort(pb, length));
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        if (!SameWordNoCase(Load8(pa + i), Load8(pb + i))) return false;
    }
    return i == length || SameWordNoCase(Load8(pa + length - 8), Load8(pb + length - 8));
}

}  // namespace

ConsoleVarIndex::~ConsoleVarIndex() {
    if (slots_) deallocate_(slots_);
}

ConsoleVar* ConsoleVarIndex::Find(const char* name) const {
    if (!slots_ || !name) return nullptr;
    std::uint32_t length = 0;
    const std::uint32_t hash = HashName(name, &length);
    for (std::uint32_t i = hash & mask_;; i = (i + 1) & mask_) {
        const Slot& slot = slots_[i];
        if (!slot.variable) return nullptr;
        if (slot.hash == hash && slot.length == length && SameName(slot.variable->name, name, length)) {
            return slot.variable;
        }
    }
}

void ConsoleVarIndex::Place(Slot slot) {
    std::uint32_t i = slot.hash & mask_;
    while (slots_[i].variable) i = (i + 1) & mask_;
    slots_[i] = slot;
}

bool ConsoleVarIndex::Grow() {
    const std::uint32_t oldCount = slots_ ? mask_ + 1 : 0;
    const std::uint32_t newCount = oldCount ? oldCount * 2 : kFirstSlotCount;
    if (newCount < oldCount) return false;
    auto* fresh = static_cast<Slot*>(allocate_(sizeof(Slot) * newCount));
    if (!fresh) return false;
    std::memset(static_cast<void*>(fresh), 0, sizeof(Slot) * newCount);
    Slot* old = slots_;
    slots_ = fresh;
    mask_ = newCount - 1;
    for (std::uint32_t i = 0; i < oldCount; ++i) {
        if (old[i].variable) Place(old[i]);
    }
    if (old) deallocate_(old);
    return true;
}

bool ConsoleVarIndex::Add(ConsoleVar* variable) {
    if (!variable || !variable->name) return false;
    // At most half full, so probe runs stay short.
    if (!slots_ || (count_ + 1) * 2 > mask_ + 1) {
        if (!Grow()) return false;
    }
    Slot slot;
    slot.hash = HashName(variable->name, &slot.length);
    slot.variable = variable;
    Place(slot);
    ++count_;
    return true;
}

void ConsoleVarIndex::Remove(const ConsoleVar* variable) {
    if (!slots_ || !variable || !variable->name) return;
    std::uint32_t length = 0;
    std::uint32_t i = HashName(variable->name, &length) & mask_;
    while (slots_[i].variable != variable) {
        if (!slots_[i].variable) return;  // not listed
        i = (i + 1) & mask_;
    }
    // Backward-shift deletion: pull later members of the probe run into the
    // hole so that no look-up stops early.
    std::uint32_t hole = i;
    for (std::uint32_t next = (hole + 1) & mask_; slots_[next].variable; next = (next + 1) & mask_) {
        const std::uint32_t home = slots_[next].hash & mask_;
        // The entry may move into the hole when its home is not in (hole, next].
        const bool homeBetween = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (!homeBetween) {
            slots_[hole] = slots_[next];
            hole = next;
        }
    }
    slots_[hole] = Slot{};
    --count_;
}

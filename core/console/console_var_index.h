// A side index of a console store's variables by name (any letter case), for
// fast look-ups. The store's variable table still owns the names and fixes
// the listing order; this index only answers "which variable has this name".
// Open addressing with linear probing over a power-of-two slot array.
#pragma once

#include <cstddef>
#include <cstdint>

struct ConsoleVar;

class ConsoleVarIndex {
public:
    using AllocFn = void* (*)(std::size_t size);
    using FreeFn = void (*)(void* block);

    ConsoleVarIndex(AllocFn allocate, FreeFn deallocate) : allocate_(allocate), deallocate_(deallocate) {}
    ~ConsoleVarIndex();
    ConsoleVarIndex(const ConsoleVarIndex&) = delete;
    ConsoleVarIndex& operator=(const ConsoleVarIndex&) = delete;

    ConsoleVar* Find(const char* name) const;
    // The variable must not be listed yet; false when memory runs out.
    bool Add(ConsoleVar* variable);
    void Remove(const ConsoleVar* variable);
    std::uint32_t GetCount() const { return count_; }

private:
    struct Slot {
        std::uint32_t hash;
        std::uint32_t length;
        ConsoleVar* variable;  // null: free
    };

    bool Grow();
    void Place(Slot slot);

    AllocFn allocate_;
    FreeFn deallocate_;
    Slot* slots_ = nullptr;
    std::uint32_t mask_ = 0;  // slot count - 1; slot count 0 when no array
    std::uint32_t count_ = 0;
};

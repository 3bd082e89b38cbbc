/*
 * Sets up, searches, changes and frees a console store: a linked ring of commands, a hash table of
 * variables with an index for finding them, a table of interned texts and a sorted index of
 * declarations. An assignment goes through SetVar, which finds or creates the variable, stores
 * text and number, copies them to the declaration's targets and then calls back. Variables need
 * con_Init first, while commands can be added without it. con_Term clears targets that point into
 * the store before it frees anything.
 */
#include "core/console/console_state.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <algorithm>

#include "core/console/console_var_index.h"
#include "core/base/decimal.h"
#include "core/errors/error_report.h"
#include "core/base/hash_table.h"
#include "core/memory/mem.h"
#include "core/base/strings.h"

namespace {

// An empty ring is a head linked to itself, while a zeroed state has null links, so code that
// starts from the head makes sure of the ring first. The links hold the head's own address: a
// state must not be copied or moved once this has run.
void EnsureCommandRing(ConsoleState* state) {
    if (!state->commands.next) {
        state->commands.prev = &state->commands;
        state->commands.next = &state->commands;
        state->commands.record = nullptr;
    }
}

// Allocate and Deallocate each choose their function on their own, so a state must set both
// functions or neither, and must not change them while blocks are out.
void* Allocate(ConsoleState* state, std::size_t size) {
    return state->allocate ? state->allocate(size) : mem_Alloc(size);
}

void Deallocate(ConsoleState* state, void* block) {
    if (!block) return;
    if (state->deallocate) {
        state->deallocate(block);
    } else {
        mem_Free(block);
    }
}

// A record with its name copied right behind it.
ConsoleCommand* NewCommand(ConsoleState* state, const char* name, ConsoleCommandHandler handler,
                           std::uint32_t flags) {
    const std::size_t nameLength = std::strlen(name);
    // One block holds the record and its name, so a single Deallocate frees both. The name "help"
    // adds 5 bytes, its terminator included.
    auto* record = static_cast<ConsoleCommand*>(Allocate(state, sizeof(ConsoleCommand) + nameLength + 1));
    if (!record) return nullptr;
    char* nameCopy = reinterpret_cast<char*>(record + 1);
    std::memcpy(nameCopy, name, nameLength + 1);
    record->name = nameCopy;
    record->handler = handler;
    record->link.record = record;
    record->flags = flags;
    // Appended at the end of the ring.
    ConsoleListLink* head = &state->commands;
    record->link.next = head;
    record->link.prev = head->prev;
    // head->prev still names the old last link here and must change after this line, or the old
    // last link would never point to the new record.
    head->prev->next = &record->link;
    head->prev = &record->link;
    return record;
}

void UnlinkCommand(ConsoleCommand* record) {
    record->link.prev->next = record->link.next;
    record->link.next->prev = record->link.prev;
    record->link.prev = record->link.next = &record->link;
}

void FreeAllCommands(ConsoleState* state) {
    EnsureCommandRing(state);
    ConsoleListLink* head = &state->commands;
    // Each turn unlinks the first record, so the head ends up linked to itself and the ring can be
    // filled again.
    while (head->next != head) {
        ConsoleCommand* record = head->next->record;
        UnlinkCommand(record);
        Deallocate(state, record);
    }
}

float ToFloat(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    // Converting a double beyond the float range is undefined in C++, so such values become
    // infinities: 1e39 exceeds the limit of about 3.4e38. A NaN fails both tests and passes
    // through the cast.
    if (value > kMax) return std::numeric_limits<float>::infinity();
    if (value < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// Whether the text lies in this store: a variable's inline text or an
// interned text.
bool OwnsText(ConsoleState* state, const char* text) {
    for (HashPos pos = ht_GetFirst(state->varTable); pos;) {
        const auto* variable = static_cast<const ConsoleVar*>(ht_GetData(ht_GetNext(&pos)));
        // Addresses are compared, not contents: an equal text kept elsewhere does not belong to
        // this store.
        if (variable && text == variable->inlineText) return true;
    }
    for (HashPos pos = ht_GetFirst(state->stringTable); pos;) {
        if (text == ht_GetKey(ht_GetNext(&pos))) return true;
    }
    return false;
}

bool OwnsVar(ConsoleState* state, const ConsoleVar* candidate) {
    for (HashPos pos = ht_GetFirst(state->varTable); pos;) {
        // The candidate is only compared, never read, so a pointer to another store's variable can
        // be asked about.
        if (ht_GetData(ht_GetNext(&pos)) == candidate) return true;
    }
    return false;
}

// Other threads read some globals (the report gate, trace switches) while
// the main thread sets them.
void StoreInt(std::int32_t* target, std::int32_t value) {
    // Relaxed order keeps each single value whole but ties no two together: another thread may see
    // a new number beside an old text.
    std::atomic_ref<std::int32_t>(*target).store(value, std::memory_order_relaxed);
}
void StoreFloat(float* target, float value) {
    std::atomic_ref<float>(*target).store(value, std::memory_order_relaxed);
}
void StoreText(const char** target, const char* value) {
    std::atomic_ref<const char*>(*target).store(value, std::memory_order_relaxed);
}
template <typename T>
T LoadPointer(T* target) {
    return std::atomic_ref<T>(*target).load(std::memory_order_relaxed);
}

}  // namespace

namespace {

// Frees the commands, the tables and the index (not the variables).
void DestroyTables(ConsoleState* state) {
    FreeAllCommands(state);
    ht_Destroy(state->varTable);
    ht_Destroy(state->stringTable);
    state->varTable = nullptr;
    state->stringTable = nullptr;
    if (state->varIndex) {
        // The index was built by placement new in a block from Allocate, so its destructor is
        // called by hand before the block goes back.
        state->varIndex->~ConsoleVarIndex();
        Deallocate(state, state->varIndex);
        state->varIndex = nullptr;
    }
    Deallocate(state, static_cast<void*>(state->declIndex));
    state->declIndex = nullptr;
    state->declIndexCount = 0;
}

int UpperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// The order of the declaration index: names compared ignoring ASCII case.
int CompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int ca = UpperAscii(static_cast<unsigned char>(*a));
        const int cb = UpperAscii(static_cast<unsigned char>(*b));
        // Stops at the first difference or where both names end. "ab" against "abc" gives 0 - 67,
        // so the shorter name sorts first.
        if (ca != cb || ca == 0) return ca - cb;
    }
}

// True when memory suffices; no declarations need no index.
bool BuildDeclIndex(ConsoleState* state) {
    std::int32_t named = 0;
    for (std::int32_t i = 0; state->varDecls && i < state->varDeclCount; ++i) named += state->varDecls[i].name != nullptr;
    if (named == 0) return true;
    // The index holds pointers into varDecls, so that array must stay in place as long as the
    // store uses the index. Declarations without a name are left out, which lets the comparison
    // read names unchecked.
    auto* index = static_cast<const ConsoleVarDecl**>(Allocate(state, sizeof(ConsoleVarDecl*) * named));
    if (!index) return false;
    std::int32_t used = 0;
    for (std::int32_t i = 0; i < state->varDeclCount; ++i) {
        if (state->varDecls[i].name) index[used++] = &state->varDecls[i];
    }
    // The sort is stable, so of several declarations with the same name the earliest in the table
    // comes first, and that is the one con_FindDecl returns.
    std::stable_sort(index, index + used, [](const ConsoleVarDecl* a, const ConsoleVarDecl* b) {
        return CompareNoCase(a->name, b->name) < 0;
    });
    state->declIndex = index;
    state->declIndexCount = used;
    return true;
}

}  // namespace

namespace {

// The decimal number at the start of the text as a float (0 when none;
// beyond the float range, an infinity).
float ReadFloat(const char* text) { return ToFloat(ParseDecimalPrefix(text)); }

// Stores the text as the variable's value: interned from
// kConsoleInlineChars characters up, inline below. False (value unchanged)
// when it cannot be interned.
bool StoreValue(ConsoleState* state, ConsoleVar* variable, const char* text) {
    const std::size_t length = std::strlen(text);
    if (length >= kConsoleInlineChars) {
        const char* interned = con_InternString(state, text);
        if (!interned) {
            sys_DebugPrint("Warning: The value of %s could not be kept (%zu characters)", variable->name, length);
            return false;
        }
        variable->value = interned;
    } else {
        // The text may lie inside this same inline buffer, as when a caller passes part of the
        // current value, so the copy must allow overlap. With its terminator it takes at most
        // kConsoleInlineChars bytes.
        std::memmove(variable->inlineText, text, length + 1);
        variable->value = variable->inlineText;
    }
    return true;
}

// Removes a variable that was just created and frees it.
void DiscardVar(ConsoleState* state, ConsoleVar* variable) {
    // The variable's name is the key of its table entry, so the index lets go of the variable
    // while that entry still exists.
    state->varIndex->Remove(variable);
    ht_Remove(state->varTable, variable->tableEntry);
    Deallocate(state, variable);
}

// The new-variable callback for a created variable, else the
// changed-variable callback when changed.
void NotifySet(ConsoleState* state, ConsoleVar* variable, bool created, bool changed) {
    if (created) {
        if (state->onNewVar) state->onNewVar(state, variable);
    } else if (changed) {
        if (state->onChangedVar) state->onChangedVar(state, variable);
    }
}

}  // namespace

// --- lifecycle -------------------------------------------------------------

void con_InitState(ConsoleState* state) {
    // Whatever the state held is forgotten, not freed, so a store that is set up needs con_Term
    // first. Allocator, declarations and callbacks are reset here too and must be filled in after
    // this call and before con_Init.
    if (!state) return;
    *state = ConsoleState{};
    EnsureCommandRing(state);
}

bool con_Init(ConsoleState* state) {
    if (!state) return false;
    EnsureCommandRing(state);
    if (state->varTable || state->stringTable || state->varIndex) return true;  // already set up
    state->varTable = ht_Create(kConsoleTableBuckets, kHashKeyTextNoCase);
    // Values are compared exactly: two values that differ only in letter
    // case must keep their own texts.
    state->stringTable = ht_Create(kConsoleTableBuckets, kHashKeyBytes);
    void* indexBlock = Allocate(state, sizeof(ConsoleVarIndex));
    if (indexBlock) {
        // The index is given the same two functions that Allocate and Deallocate would choose.
        state->varIndex = new (indexBlock) ConsoleVarIndex(state->allocate ? state->allocate : mem_Alloc,
                                                           state->deallocate ? state->deallocate : mem_Free);
    }
    bool ok = state->varTable && state->stringTable && state->varIndex && BuildDeclIndex(state);
    for (std::int32_t i = 0; ok && state->commandDecls && i < state->commandDeclCount; ++i) {
        const ConsoleCommandDecl& decl = state->commandDecls[i];
        if (!decl.name) continue;
        ok = NewCommand(state, decl.name, decl.handler, decl.flags) != nullptr;
    }
    // A failure at any step undoes the whole setup. The command ring is emptied as well, including
    // programs added before this call.
    if (!ok) DestroyTables(state);
    return ok;
}

void con_Term(ConsoleState* state) {
    if (!state) return;
    // Targets that point into this store are about to dangle. Those that
    // another store (the other side of the engine) wrote last stay.
    for (std::int32_t i = 0; state->varDecls && i < state->varDeclCount; ++i) {
        const ConsoleVarDecl& decl = state->varDecls[i];
        if (decl.textTarget) {
            const char* text = LoadPointer(decl.textTarget);
            // OwnsText walks the variables and the interned texts, so this loop has to finish
            // before either is freed.
            if (text && OwnsText(state, text)) StoreText(decl.textTarget, nullptr);
        }
        if (decl.varTarget) {
            ConsoleVar* variable = LoadPointer(decl.varTarget);
            if (variable && OwnsVar(state, variable)) std::atomic_ref<ConsoleVar*>(*decl.varTarget).store(nullptr);
        }
    }
    for (HashPos pos = ht_GetFirst(state->varTable); pos;) {
        // Frees only the variables; the table entries stay until DestroyTables, which keeps this
        // walk valid.
        Deallocate(state, ht_GetData(ht_GetNext(&pos)));
    }
    DestroyTables(state);
}

// --- variables ---------------------------------------------------------------

ConsoleVar* con_FindVar(ConsoleState* state, const char* name) {
    if (!state || !state->varIndex) return nullptr;
    return state->varIndex->Find(name);
}

ConsoleVar* con_CreateVar(const char* name, ConsoleState* state, bool* created) {
    if (created) *created = false;
    if (!state || !name || !state->varTable || !state->varIndex) return nullptr;
    // An existing variable is a normal result, returned as it is; created stays false so that the
    // caller can tell it from a new one.
    if (ConsoleVar* existing = con_FindVar(state, name)) return existing;
    const std::size_t length = std::strlen(name);
    if (length > kHashMaxKeyLength) return nullptr;
    auto* variable = static_cast<ConsoleVar*>(Allocate(state, sizeof(ConsoleVar)));
    if (!variable) return nullptr;
    // Zeroing leaves the value null, which SetVar takes as never set, so the first assignment
    // always stores its text, even an empty one.
    std::memset(static_cast<void*>(variable), 0, sizeof(ConsoleVar));
    HashEntry* entry = ht_Add(state->varTable, name, static_cast<std::uint32_t>(length));
    if (!entry) {
        Deallocate(state, variable);
        return nullptr;
    }
    ht_SetData(entry, variable);
    // The name is borrowed from the table entry and holds good only while that entry is in the
    // table.
    variable->name = static_cast<const char*>(ht_GetKey(entry));
    variable->tableEntry = entry;
    // The table and the index must list the same variables, so a failed add here takes the table
    // entry out again.
    if (!state->varIndex->Add(variable)) {
        ht_Remove(state->varTable, entry);
        Deallocate(state, variable);
        return nullptr;
    }
    if (created) *created = true;
    return variable;
}

const char* con_InternString(ConsoleState* state, const char* text) {
    if (!state || !text || !state->stringTable) return nullptr;
    const std::size_t length = std::strlen(text);
    if (length > kHashMaxKeyLength) return nullptr;
    const auto keyLength = static_cast<std::uint32_t>(length);
    // Equal texts share one entry. Entries are not removed when a variable takes another value;
    // they stay until the tables are destroyed, so an older interned value still reads.
    HashEntry* entry = ht_Find(state->stringTable, text, keyLength);
    if (!entry) entry = ht_Add(state->stringTable, text, keyLength);
    return static_cast<const char*>(ht_GetKey(entry));
}

const ConsoleVarDecl* con_FindDecl(ConsoleState* state, const char* name) {
    if (!state || !name || !state->declIndex) return nullptr;
    const ConsoleVarDecl** const begin = state->declIndex;
    const ConsoleVarDecl** const end = begin + state->declIndexCount;
    const ConsoleVarDecl** const found =
        std::lower_bound(begin, end, name, [](const ConsoleVarDecl* decl, const char* wanted) {
            return CompareNoCase(decl->name, wanted) < 0;
        });
    // lower_bound gives the first name not below the wanted one, which need not be equal: with
    // "alpha" and "gamma" declared, "beta" lands on "gamma" and the result is null.
    return (found != end && CompareNoCase((*found)->name, name) == 0) ? *found : nullptr;
}

std::int32_t con_TruncateToInt(float value) {
    if (std::isnan(value)) return 0;
    // Casting a float outside the integer range is undefined, so the ends are cut off first. The
    // bound is 2147483648 because a float holds it exactly, which it cannot do for 2147483647. In
    // between, the fraction is dropped: 3.9 gives 3 and -3.9 gives -3.
    if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

bool con_UpdateBound(ConsoleState* state, ConsoleVar* variable) {
    if (!variable) return false;
    const ConsoleVarDecl* decl = con_FindDecl(state, variable->name);
    if (!decl) return false;
    if (decl->varTarget) std::atomic_ref<ConsoleVar*>(*decl->varTarget).store(variable, std::memory_order_relaxed);
    if (decl->floatTarget) StoreFloat(decl->floatTarget, variable->floatValue);
    if (decl->intTarget) StoreInt(decl->intTarget, con_TruncateToInt(variable->floatValue));
    // The target borrows the variable's text. A short value lives in the inline buffer, which the
    // next short assignment overwrites in place, so a reader that keeps the text needs its own
    // copy.
    if (decl->textTarget) StoreText(decl->textTarget, variable->value);
    return true;
}

namespace {

ConsoleVar* SetVar(ConsoleState* state, const char* name, const char* text, float number, std::uint32_t addFlags,
                   std::uint32_t removeFlags) {
    if (!state || !name || !text) return nullptr;
    bool created = false;
    ConsoleVar* variable = con_CreateVar(name, state, &created);
    if (!variable) return nullptr;
    // Removal comes last and wins over adding: flags 1 with 6 added and 2 removed give 7, then 5.
    variable->flags = (variable->flags | addFlags) & ~removeFlags;
    bool changed = false;
    // The comparison is exact, so a change of letter case alone counts as a new value. When the
    // text is the same the stored number is left alone too.
    if (!variable->value || std::strcmp(variable->value, text) != 0) {
        if (!StoreValue(state, variable, text)) {
            // The text could not be kept: nothing changes, and a variable
            // made for it goes again.
            if (created) DiscardVar(state, variable);
            return nullptr;
        }
        variable->floatValue = number;
        changed = true;
    }
    // Runs even when the value is unchanged, so a target that other code has overwritten gets the
    // variable's value back. It comes before the callbacks, which therefore find the targets up to
    // date.
    con_UpdateBound(state, variable);
    NotifySet(state, variable, created, changed);
    return variable;
}

}  // namespace

void con_SetVarString(ConsoleState* state, const char* name, const char* text) {
    if (!text) return;
    SetVar(state, name, text, ReadFloat(text), 0, 0);
}

ConsoleVar* con_AssignVar(ConsoleState* state, const char* name, const char* text, std::uint32_t addFlags,
                          std::uint32_t removeFlags) {
    if (!text) return nullptr;
    return SetVar(state, name, text, ReadFloat(text), addFlags, removeFlags);
}

void con_SetVarFloat(ConsoleState* state, const char* name, float value) {
    // "%f" without the locale: fixed notation, six decimals.
    char text[64];
    // The longest finite float has 39 digits before the point; with sign, point and six decimals
    // that makes 47 characters. One byte is held back for the terminator, which to_chars does not
    // write.
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof(text) - 1, static_cast<double>(value), std::chars_format::fixed, 6);
    if (result.ec != std::errc()) return;
    *result.ptr = 0;
    // The number is passed on as given, not read back from the text, so it keeps digits that the
    // six decimals lose. 1.5 is stored with the text "1.500000".
    SetVar(state, name, text, value, 0, 0);
}

void con_PrintVar(ConsoleState* state, ConsoleVar* variable) {
    if (!state || !variable || !variable->value || !state->print) return;
    state->print("%s = %s", variable->name, variable->value);
}

// --- commands and programs -------------------------------------------------------

ConsoleProgram* con_AddProgram(ConsoleState* state, const char* name, ConsoleCommandHandler handler,
                               std::uint32_t userValue) {
    if (!state || !name) return nullptr;
    EnsureCommandRing(state);
    // A program is an ordinary command record with the user value in its flags. Names are not
    // checked for duplicates.
    return NewCommand(state, name, handler, userValue);
}

void con_RemoveProgram(ConsoleState* state, ConsoleProgram* program) {
    if (!state || !program) return;
    for (ConsoleCommand* record = con_FirstCommand(state); record; record = con_NextCommand(state, record)) {
        // Only a record found on this ring is freed; the given pointer is compared, not read. The
        // return must follow the free, since the loop's next step would read the freed record's
        // link.
        if (record == program) {
            UnlinkCommand(record);
            Deallocate(state, record);
            return;
        }
    }
}

ConsoleProgram* con_FindProgram(ConsoleState* state, const char* name) {
    if (!name) return nullptr;
    for (ConsoleCommand* record = con_FirstCommand(state); record; record = con_NextCommand(state, record)) {
        // The walk runs in the order of adding, so of two programs with the same name the older
        // one is found.
        if (SafeStrEqualNoCase(record->name, name)) return record;
    }
    return nullptr;
}

ConsoleCommand* con_FirstCommand(ConsoleState* state) {
    if (!state) return nullptr;
    EnsureCommandRing(state);
    ConsoleListLink* first = state->commands.next;
    return first == &state->commands ? nullptr : first->record;
}

ConsoleCommand* con_NextCommand(ConsoleState* state, ConsoleCommand* command) {
    if (!state || !command) return nullptr;
    // Reads the command's own link, so a caller that removes commands while walking must fetch the
    // next one before the removal.
    ConsoleListLink* next = command->link.next;
    return next == &state->commands ? nullptr : next->record;
}

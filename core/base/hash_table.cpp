/*
 * A hash table whose entries are handed out as handles that stay put until they are removed. A key
 * is hashed to a bucket, and each bucket keeps its entries in a ring, newest first, which finding
 * and walking follow. Entry, bucket and table point back at each other, so an entry alone leads to
 * its table. Value keys take fixed-size entries from one pool shared by the tables of that kind;
 * other keys get a heap block each. The data pointers belong to the caller. Nothing here locks.
 */
#include "core/base/hash_table.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/base/text_chars.h"
#include "core/memory/mem.h"
#include "core/memory/sys_memory.h"

// The back pointer and index let an entry find its table and the next bucket, which ht_Remove and
// EntryAfter rely on.
struct HashBucket {
    HashTable* table;
    std::uint32_t index;
    std::uint32_t count;
    HashEntry* head;  // newest entry; head->prev is the oldest
};

// The collision count rises with each add to a bucket already in use and does not fall on removal.
struct HashTable {
    std::uint32_t keyKind;
    std::uint32_t collisions;
    std::uint32_t bucketCount;
    HashBucket* buckets;  // in the same allocation, right after the table
};

// Linked in a ring within its bucket: an only entry points at itself both ways, so prev and next
// are never null while it is linked.
struct HashEntry {
    HashEntry* prev;
    HashEntry* next;
    HashBucket* bucket;
    void* data;
    std::uint16_t keyLength;
    // Key bytes start here. Value entries hold exactly this array; heap entries
    // are allocated with room for the whole key and a terminating zero.
    unsigned char key[kHashValue16MaxKeyLength];
};

namespace {

constexpr std::uint32_t kValue16EntriesPerBlock = 32;

// Reached from the entry's start rather than through the array member, because a heap key may run
// on past the array's declared size.
unsigned char* KeyBytes(HashEntry* entry) {
    return reinterpret_cast<unsigned char*>(entry) + offsetof(HashEntry, key);
}
const unsigned char* KeyBytes(const HashEntry* entry) {
    return reinterpret_cast<const unsigned char*>(entry) + offsetof(HashEntry, key);
}

// The value-entry pool is made on first use and given back at exit, unless
// entries are still held then: a table destroyed later must still find it.
IQVMemoryPool*& Value16PoolSlot();

// Runs at exit. Clearing the slot makes later calls see a null pool instead of a released one.
void ReleaseValue16PoolAtExit() {
    IQVMemoryPool*& pool = Value16PoolSlot();
    if (pool && pool->GetInUseCount() == 0) {
        pool->Release();
        pool = nullptr;
    }
}

// The exit release is registered only when there is a pool to release.
IQVMemoryPool* MakeValue16Pool() {
    IQVMemoryPool* pool = mem_CreatePoolFor<HashEntry>(kValue16EntriesPerBlock);
    if (pool) std::atexit(ReleaseValue16PoolAtExit);
    return pool;
}

// The function's static makes the pool once, on the first call. The slot is returned by reference
// so that the exit release can null it.
IQVMemoryPool*& Value16PoolSlot() {
    static IQVMemoryPool* pool = MakeValue16Pool();
    return pool;
}

// Makes case and both slashes equal: "data/a.txt" and "DATA\A.TXT" are one key.
unsigned char FoldPath(unsigned char c) {
    c = txt_AsciiUpper(c);
    return c == '/' ? static_cast<unsigned char>('\\') : c;
}

unsigned char FoldFor(std::uint32_t kind, unsigned char c) {
    switch (kind) {
        case kHashKeyTextNoCase: return txt_AsciiUpper(c);
        case kHashKeyPath: return FoldPath(c);
        default: return c;
    }
}

// This limit is tested before ht_Add narrows the length to the entry's 16 bits.
bool KeyLengthFits(std::uint32_t kind, std::uint32_t length) {
    return length <= (kind == kHashKeyValue16 ? kHashValue16MaxKeyLength : kHashMaxKeyLength);
}

// An empty key is valid, and only then may its pointer be null.
bool KeyArgumentsValid(const HashTable* table, const void* key, std::uint32_t length) {
    return table && (key || length == 0) && KeyLengthFits(table->keyKind, length);
}

std::uint32_t HashOf(std::uint32_t kind, const unsigned char* key, std::uint32_t length) {
    if (kind == kHashKeyValue16) {
        std::uint32_t value = 0;
        // The first byte is the lowest: the bytes 0x34, 0x12 give 0x1234, whatever the machine's
        // byte order.
        for (std::uint32_t i = 0; i < length && i < kHashValue16MaxKeyLength; ++i) value |= std::uint32_t{key[i]} << (8 * i);
        return value;
    }
    // Bytes count as signed values and are weighted by their index, so the
    // first byte never moves the bucket. Unsigned arithmetic wraps like the
    // 32-bit signed sum it stands for.
    std::uint32_t hash = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        // Folding comes before hashing, so keys that KeysEqual accepts land in the same bucket.
        // "ab" without case gives 65 * 0 + 66 * 1 = 66; a byte of 0xFF counts as -1.
        const auto signedByte = static_cast<signed char>(FoldFor(kind, key[i]));
        hash += static_cast<std::uint32_t>(static_cast<std::int32_t>(signedByte)) * i;
    }
    return hash;
}

// Equal length comes first, so "ab" never matches "abc" and the loops stay inside both keys. The
// stored key keeps its own spelling; folding happens only in the comparison.
bool KeysEqual(std::uint32_t kind, const HashEntry* entry, const unsigned char* key, std::uint32_t length) {
    if (entry->keyLength != length) return false;
    const unsigned char* stored = KeyBytes(entry);
    if (kind == kHashKeyValue16 || kind == kHashKeyBytes) return length == 0 || std::memcmp(stored, key, length) == 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        if (FoldFor(kind, stored[i]) != FoldFor(kind, key[i])) return false;
    }
    return true;
}

HashBucket* BucketFor(HashTable* table, const unsigned char* key, std::uint32_t length) {
    // Divides by one less than the bucket count, so the last bucket stays empty: 17 buckets and a
    // hash of 66 give 66 % 16 = 2. A count below 2 would divide by zero or wrap, which ht_Create
    // rules out.
    return &table->buckets[HashOf(table->keyKind, key, length) % (table->bucketCount - 1)];
}

// An entry that cannot be had is the out-of-memory exit (on threads where
// that returns, null); only a missing value pool is a plain null.
HashEntry* NewEntry(std::uint32_t kind, std::uint32_t length) {
    if (kind == kHashKeyValue16) {
        IQVMemoryPool* pool = Value16PoolSlot();
        if (!pool) return nullptr;
        void* const element = pool->Take();
        if (!element) sys_OutOfMemory();
        return static_cast<HashEntry*>(element);
    }
    // Room for the key and its zero, but never less than a whole HashEntry, because ht_Add clears
    // the full key array even for a short key.
    const std::size_t size = offsetof(HashEntry, key) + std::size_t{length} + 1;
    return static_cast<HashEntry*>(sys_AllocMem(size < sizeof(HashEntry) ? sizeof(HashEntry) : size));
}

// The kind must be the one the entry was made with, as it decides between the pool and the heap.
void FreeEntry(std::uint32_t kind, HashEntry* entry) {
    if (kind == kHashKeyValue16) {
        // The pool outlives every entry it handed out (see the exit release).
        if (IQVMemoryPool* pool = Value16PoolSlot()) pool->Give(entry);
        return;
    }
    mem_Free(entry);
}

// After adding A, B and C the head is C, next runs C, B, A and back to C, and the head's prev is
// A, the oldest.
void LinkNewest(HashBucket* bucket, HashEntry* entry) {
    HashEntry* head = bucket->head;
    if (!head) {
        entry->prev = entry;
        entry->next = entry;
    } else {
        entry->next = head;
        entry->prev = head->prev;
        head->prev->next = entry;
        head->prev = entry;
    }
    bucket->head = entry;
    entry->bucket = bucket;
    ++bucket->count;
}

// Takes the entry out of its ring without freeing it. When the head goes, the next newest takes
// its place.
void Unlink(HashEntry* entry) {
    HashBucket* bucket = entry->bucket;
    if (entry->next == entry) {
        bucket->head = nullptr;
    } else {
        entry->prev->next = entry->next;
        entry->next->prev = entry->prev;
        if (bucket->head == entry) bucket->head = entry->next;
    }
    --bucket->count;
}

// The newest entry of the first non-empty bucket from `first` on (the last
// bucket is never used).
HashEntry* FirstEntryFrom(const HashTable* table, std::uint32_t first) {
    for (std::uint32_t i = first; i + 1 < table->bucketCount; ++i) {
        if (table->buckets[i].head) return table->buckets[i].head;
    }
    return nullptr;
}

// Coming back to the head means the bucket is done, and the walk goes on in the next one in use.
HashEntry* EntryAfter(const HashEntry* entry) {
    const HashBucket* bucket = entry->bucket;
    if (entry->next != bucket->head) return entry->next;
    return FirstEntryFrom(bucket->table, bucket->index + 1);
}

}  // namespace

HashTable* ht_Create(std::uint32_t bucketCount, std::uint32_t keyKind) {
    if (bucketCount < 2 || keyKind > kHashKeyPath) return nullptr;
    // The result is not tested: without a pool the table is still made, and ht_Add then returns
    // null.
    if (keyKind == kHashKeyValue16) Value16PoolSlot();  // made once, before the first add
    const std::size_t size = sizeof(HashTable) + std::size_t{bucketCount} * sizeof(HashBucket);
    // The cleared memory gives each bucket a null head and a count of 0, and the table no
    // collisions.
    auto* table = static_cast<HashTable*>(sys_AllocMemClear(size));
    if (!table) return nullptr;
    table->keyKind = keyKind;
    table->bucketCount = bucketCount;
    table->buckets = reinterpret_cast<HashBucket*>(reinterpret_cast<unsigned char*>(table) + sizeof(HashTable));
    for (std::uint32_t i = 0; i < bucketCount; ++i) {
        table->buckets[i].table = table;
        table->buckets[i].index = i;
    }
    return table;
}

// Frees the entries and their keys but not what the data pointers name; the caller must release
// that first. Entry handles and positions into the table are dead afterwards.
void ht_Destroy(HashTable* table) {
    if (!table) return;
    for (std::uint32_t i = 0; i < table->bucketCount; ++i) {
        HashBucket& bucket = table->buckets[i];
        // Unlink moves the head on, so the loop ends when the bucket is empty.
        while (HashEntry* entry = bucket.head) {
            Unlink(entry);
            FreeEntry(table->keyKind, entry);
        }
    }
    sys_FreeMem(table);
}

// Does not look for an equal key: adding one twice keeps both entries, and ht_Find then returns
// the newer. The data starts as null until ht_SetData.
HashEntry* ht_Add(HashTable* table, const void* key, std::uint32_t keyLength) {
    if (!KeyArgumentsValid(table, key, keyLength)) return nullptr;
    HashEntry* entry = NewEntry(table->keyKind, keyLength);
    if (!entry) return nullptr;
    const auto* bytes = static_cast<const unsigned char*>(key);
    entry->data = nullptr;
    entry->keyLength = static_cast<std::uint16_t>(keyLength);
    unsigned char* stored = KeyBytes(entry);
    std::memset(stored, 0, kHashValue16MaxKeyLength);
    if (keyLength) std::memcpy(stored, bytes, keyLength);
    // Value entries have no room for this zero: a key of full length fills their array.
    if (table->keyKind != kHashKeyValue16) stored[keyLength] = 0;
    HashBucket* bucket = BucketFor(table, bytes, keyLength);
    // Tested before linking, as the bucket always has a head afterwards.
    if (bucket->head) ++table->collisions;
    LinkNewest(bucket, entry);
    return entry;
}

void ht_Remove(HashTable* table, HashEntry* entry) {
    // An entry of another table is left alone. The test reads the entry itself, so it must not
    // have been removed already.
    if (!table || !entry || entry->bucket->table != table) return;
    Unlink(entry);
    FreeEntry(table->keyKind, entry);
}

HashEntry* ht_Find(HashTable* table, const void* key, std::uint32_t keyLength) {
    if (!KeyArgumentsValid(table, key, keyLength)) return nullptr;
    const auto* bytes = static_cast<const unsigned char*>(key);
    HashEntry* head = BucketFor(table, bytes, keyLength)->head;
    if (!head) return nullptr;
    HashEntry* entry = head;
    // The ring has no null end, so the loop stops on meeting the head again and must test the head
    // before comparing against it.
    do {
        if (KeysEqual(table->keyKind, entry, bytes, keyLength)) return entry;
        entry = entry->next;
    } while (entry != head);
    return nullptr;
}

// Goes on from an entry towards older ones with the same key. Pass the key that found the entry:
// only its bucket is searched.
HashEntry* ht_FindNext(HashTable* table, HashEntry* entry, const void* key, std::uint32_t keyLength) {
    if (!entry || !KeyArgumentsValid(table, key, keyLength) || entry->bucket->table != table) return nullptr;
    const auto* bytes = static_cast<const unsigned char*>(key);
    const HashEntry* head = entry->bucket->head;
    for (HashEntry* older = entry->next; older != head; older = older->next) {
        if (KeysEqual(table->keyKind, older, bytes, keyLength)) return older;
    }
    return nullptr;
}

HashPos ht_GetFirst(HashTable* table) { return table ? FirstEntryFrom(table, 0) : nullptr; }

// The position moves on before the entry is returned, so the caller may remove that entry during a
// walk. Removing the one the position now names would leave it dangling.
HashEntry* ht_GetNext(HashPos* position) {
    if (!position || !*position) return nullptr;
    HashEntry* entry = *position;
    *position = EntryAfter(entry);
    return entry;
}

// The bytes belong to the entry and last until it is removed. Keys other than value keys end in a
// zero and can be read as text.
const void* ht_GetKey(const HashEntry* entry, std::uint32_t* keyLength) {
    if (keyLength) *keyLength = entry ? entry->keyLength : 0;
    return entry ? KeyBytes(entry) : nullptr;
}

void* ht_GetData(const HashEntry* entry) { return entry ? entry->data : nullptr; }

void ht_SetData(HashEntry* entry, void* data) {
    if (entry) entry->data = data;
}

std::uint32_t ht_GetKeyKind(const HashTable* table) { return table ? table->keyKind : 0; }
std::uint32_t ht_GetBucketCount(const HashTable* table) { return table ? table->bucketCount : 0; }
std::uint32_t ht_GetCollisionCount(const HashTable* table) { return table ? table->collisions : 0; }

// The last bucket is a valid index too, but its count stays 0.
std::uint32_t ht_GetBucketEntryCount(const HashTable* table, std::uint32_t bucketIndex) {
    return (table && bucketIndex < table->bucketCount) ? table->buckets[bucketIndex].count : 0;
}

std::uint32_t ht_GetBucketIndex(const HashEntry* entry) { return entry ? entry->bucket->index : 0; }

IQVMemoryPool* ht_GetValue16EntryPool() { return Value16PoolSlot(); }

// Gives the whole hash, before the division that picks a bucket. The length is not checked against
// the limits; for value keys the bytes past the maximum are ignored.
std::uint32_t ht_HashKey(std::uint32_t keyKind, const void* key, std::uint32_t keyLength) {
    if (!key) return 0;
    return HashOf(keyKind, static_cast<const unsigned char*>(key), keyLength);
}

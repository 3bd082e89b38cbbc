// The engine's generic chained hash table: a key of bytes maps to an entry that
// carries one user pointer. Duplicate keys are allowed and the newest one is
// found first. The bucket choice and the walk order are relied on by listings,
// completion and saved settings, so both are fixed:
//   - the bucket is hash mod (bucket count - 1), so the last bucket stays empty;
//   - a bucket lists its entries newest first;
//   - a walk visits buckets in increasing index, each newest to oldest.
// Tables are not locked; each one belongs to a single thread.
#pragma once

#include <cstdint>

class IQVMemoryPool;

// Key kinds.
inline constexpr std::uint32_t kHashKeyValue16 = 0;   // a 16-bit value (at most 2 key bytes)
inline constexpr std::uint32_t kHashKeyTextNoCase = 1;  // text, ASCII case ignored
inline constexpr std::uint32_t kHashKeyBytes = 2;     // raw bytes, compared exactly
inline constexpr std::uint32_t kHashKeyPath = 3;      // as text, with '/' equal to '\'

// Longest key a 16-bit value table takes; its entries come from a fixed-size pool.
inline constexpr std::uint32_t kHashValue16MaxKeyLength = 2;
// Longest key of any kind (the stored length is 16-bit).
inline constexpr std::uint32_t kHashMaxKeyLength = 0xFFFF;

struct HashTable;
struct HashEntry;
// A walk position: the entry the next ht_GetNext returns, or null at the end.
using HashPos = HashEntry*;

// Null for fewer than 2 buckets or an unknown kind. Out of memory is the
// out-of-memory exit (core/memory/sys_memory.h); where that returns, null.
HashTable* ht_Create(std::uint32_t bucketCount, std::uint32_t keyKind);
// Frees every entry and the table; null does nothing.
void ht_Destroy(HashTable* table);

// A new entry with a copy of the key and null data, linked as the newest of its
// bucket. No search for an equal key is made. Null for a null table, a key that
// the kind cannot hold, or no pool for value entries; an entry the heap or the
// pool cannot give is the out-of-memory exit (null where that returns).
HashEntry* ht_Add(HashTable* table, const void* key, std::uint32_t keyLength);
// Unlinks and frees the entry; nothing happens for null arguments or an entry
// of another table.
void ht_Remove(HashTable* table, HashEntry* entry);

// The newest entry with an equal key, or null.
HashEntry* ht_Find(HashTable* table, const void* key, std::uint32_t keyLength);
// The next older entry of the same bucket with an equal key, or null.
HashEntry* ht_FindNext(HashTable* table, HashEntry* entry, const void* key, std::uint32_t keyLength);

// The usual walk:
//   HashPos pos = ht_GetFirst(table);
//   while (pos) { HashEntry* e = ht_GetNext(&pos); ... }
// Removing the entry just returned is safe: the position has already moved on.
// Removing the entry the position points at is not.
HashPos ht_GetFirst(HashTable* table);
HashEntry* ht_GetNext(HashPos* position);

// The stored key bytes. Keys of kinds 1 to 3 are followed by a zero byte, so a
// text key can be read as a C string. Null for a null entry (length 0).
const void* ht_GetKey(const HashEntry* entry, std::uint32_t* keyLength = nullptr);
void* ht_GetData(const HashEntry* entry);
void ht_SetData(HashEntry* entry, void* data);

// Inspection, for statistics and tests.
std::uint32_t ht_GetKeyKind(const HashTable* table);
std::uint32_t ht_GetBucketCount(const HashTable* table);
// Additions that went into a bucket already holding an entry; never lowered.
std::uint32_t ht_GetCollisionCount(const HashTable* table);
std::uint32_t ht_GetBucketEntryCount(const HashTable* table, std::uint32_t bucketIndex);
// The bucket index of an entry; 0 for null.
std::uint32_t ht_GetBucketIndex(const HashEntry* entry);
// The shared pool of 16-bit value entries (null when none could be made).
IQVMemoryPool* ht_GetValue16EntryPool();
// The hash of a key under a kind, before the bucket modulo.
std::uint32_t ht_HashKey(std::uint32_t keyKind, const void* key, std::uint32_t keyLength);

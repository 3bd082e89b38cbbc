/*
 * Pins down the behaviour of a chained hash table: which bucket a key lands in, the order of a
 * walk, which keys count as equal and who owns the memory. A key's kind decides both how it is
 * hashed and how it is compared, and the two must agree or a stored key could not be found again.
 * The last bucket stays empty, because the index is the hash modulo one less than the bucket
 * count. Many tests choose keys whose bucket can be worked out by hand, then check chains, removal
 * and refused input against that.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/base/hash_table.h"
#include "qv_memory.h"

namespace {

// A table that is destroyed with the test.
class Table {
public:
    // ht_Create returns null for shapes it refuses. The wrapper keeps that null, and the functions
    // it forwards to accept it.
    Table(std::uint32_t buckets, std::uint32_t kind) : table_(ht_Create(buckets, kind)) {}
    ~Table() { ht_Destroy(table_); }
    // A copy would hold the same pointer, and both destructors would destroy one table.
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    HashTable* get() const { return table_; }

    // The length is passed along explicitly, so a key may contain zero bytes.
    HashEntry* Add(const std::string& key) { return ht_Add(table_, key.data(), static_cast<std::uint32_t>(key.size())); }
    HashEntry* Find(const std::string& key) { return ht_Find(table_, key.data(), static_cast<std::uint32_t>(key.size())); }

private:
    HashTable* table_;
};

std::string KeyOf(const HashEntry* entry) {
    std::uint32_t length = 0;
    const auto* key = static_cast<const char*>(ht_GetKey(entry, &length));
    // Built from the stored length, because a binary key may contain zeros.
    return std::string(key, length);
}

std::vector<std::string> WalkKeys(HashTable* table) {
    std::vector<std::string> keys;
    // ht_GetNext returns the entry at pos and moves pos on. pos turns null once the last entry has
    // been handed out, so that entry is still collected.
    HashPos pos = ht_GetFirst(table);
    while (pos) keys.push_back(KeyOf(ht_GetNext(&pos)));
    return keys;
}

// A two-byte key {'.', c} of kind 2 hashes to exactly c.
std::string KeyHashing(char c) { return std::string{'.', c}; }

}  // namespace

TEST(HashTable, CreateRefusesBadShapes) {
    struct Case {
        std::uint32_t buckets, kind;
        bool made;
    };
    // Kinds run from 0 to 3. One bucket is refused because the index is taken modulo the count
    // minus one, which would divide by zero.
    const Case cases[] = {
        {0, 1, false}, {1, 1, false}, {1, 0, false}, {16, 4, false}, {16, 0xFFFFFFFF, false},
        {2, 1, true},  {16, 0, true}, {16, 2, true}, {500, 3, true},
    };
    for (const Case& c : cases) {
        HashTable* table = ht_Create(c.buckets, c.kind);
        EXPECT_EQ(table != nullptr, c.made) << c.buckets << " buckets, kind " << c.kind;
        if (table) {
            EXPECT_EQ(ht_GetBucketCount(table), c.buckets);
            EXPECT_EQ(ht_GetKeyKind(table), c.kind);
            EXPECT_EQ(ht_GetFirst(table), nullptr);
        }
        // Refused tables are null here, which ht_Destroy accepts.
        ht_Destroy(table);
    }
}

TEST(HashTable, TwoBucketsHoldEverythingInBucketZeroNewestFirst) {
    // With two buckets the index is the hash modulo 1, so it is 0 for any key. Each entry beyond
    // the first in a bucket counts as a collision, here 5 - 1 = 4.
    Table table(2, kHashKeyTextNoCase);
    const std::vector<std::string> added = {"a", "Bb", "ccc", "dd", "Exec"};
    for (const auto& key : added) ASSERT_NE(table.Add(key), nullptr);
    EXPECT_EQ(ht_GetBucketEntryCount(table.get(), 0), added.size());
    EXPECT_EQ(ht_GetBucketEntryCount(table.get(), 1), 0u);
    EXPECT_EQ(ht_GetCollisionCount(table.get()), added.size() - 1);
    EXPECT_EQ(WalkKeys(table.get()), (std::vector<std::string>{"Exec", "dd", "ccc", "Bb", "a"}));
}

TEST(HashTable, WalkGoesBucketsUpwardAndNewestFirstWithin) {
    // 8 buckets: bucket = c mod 7, and bucket 7 is never used.
    Table table(8, kHashKeyBytes);
    // The values modulo 7 give buckets 3, 1, 3, 1, 5 and 0. Walking upward yields 14 from bucket
    // 0, then 8 and 1, then 10 and 3, then 5. Two buckets hold a second entry, hence two
    // collisions.
    for (char c : {3, 1, 10, 8, 5, 14}) ASSERT_NE(table.Add(KeyHashing(c)), nullptr);
    const std::vector<std::string> expected = {KeyHashing(14), KeyHashing(8), KeyHashing(1),
                                               KeyHashing(10), KeyHashing(3), KeyHashing(5)};
    EXPECT_EQ(WalkKeys(table.get()), expected);
    EXPECT_EQ(ht_GetCollisionCount(table.get()), 2u);
    // Adds keys for all remainders, some of them equal to keys already present, and bucket 7 must
    // still be empty.
    for (char c = 0; c < 100; ++c) table.Add(KeyHashing(c));
    EXPECT_EQ(ht_GetBucketEntryCount(table.get(), 7), 0u);
}

TEST(HashTable, HashesAndBucketsMatchTheRule) {
    // Bytes are signed and weighted by their index; the bucket is hash mod (n - 1).
    struct Case {
        std::uint32_t kind, buckets;
        std::string key;
        std::uint32_t hash, bucket;
    };
    // For "abc" as bytes the sum is 0 * 97 + 1 * 98 + 2 * 99 = 296, and 296 mod 15 is 11. Text
    // without case is upper-cased first, so "ab" gives 66, and a path also hashes '/' as a
    // backslash. Those two characters, 47 and 92, both leave 2 modulo 15, so the hash column tells
    // them apart and the bucket column does not. Two-byte values take the low byte first, and an
    // absent high byte counts as 0.
    const Case cases[] = {
        {kHashKeyTextNoCase, 16, "ab", 'B', 'B' % 15},
        {kHashKeyTextNoCase, 16, "AB", 'B', 'B' % 15},
        {kHashKeyBytes, 16, "ab", 'b', 'b' % 15},
        {kHashKeyBytes, 16, "abc", 'b' + 2 * 'c', ('b' + 2 * 'c') % 15},
        {kHashKeyTextNoCase, 16, "a/", '/', '/' % 15},
        {kHashKeyPath, 16, "a/", '\\', '\\' % 15},
        {kHashKeyPath, 16, "a\\", '\\', '\\' % 15},
        // 0xFF is -1: the sum is 0xFFFFFFFF, which is 3 mod 11 (255 would give 2).
        {kHashKeyBytes, 12, std::string{'x', '\xFF'}, 0xFFFFFFFFu, 3},
        {kHashKeyTextNoCase, 12, std::string{'x', '\xE9'}, 0xFFFFFFE9u, 0xFFFFFFE9u % 11},
        // A 16-bit value hashes to itself.
        {kHashKeyValue16, 16, std::string{'\x34', '\x12'}, 0x1234, 0x1234 % 15},
        {kHashKeyValue16, 16, std::string{'\x07'}, 7, 7},
        {kHashKeyTextNoCase, 16, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " key of " + std::to_string(c.key.size()) + " bytes");
        const auto length = static_cast<std::uint32_t>(c.key.size());
        // The hash is checked on its own first, so a wrong bucket below can be put down to the
        // modulo step.
        EXPECT_EQ(ht_HashKey(c.kind, c.key.data(), length), c.hash);
        Table table(c.buckets, c.kind);
        HashEntry* entry = table.Add(c.key);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(ht_GetBucketIndex(entry), c.bucket);
        EXPECT_EQ(table.Find(c.key), entry);
    }
}

// The first byte has index 0 and therefore weight 0, so it adds nothing to the hash. The keys
// still differ when compared; they merely share a chain, and four entries in it make three
// collisions.
TEST(HashTable, KeysDifferingOnlyInTheFirstByteShareABucket) {
    for (std::uint32_t kind : {kHashKeyTextNoCase, kHashKeyBytes, kHashKeyPath}) {
        Table table(500, kind);
        const HashEntry* first = table.Add("Xname/of/some/length");
        ASSERT_NE(first, nullptr);
        for (const char* key : {"qname/of/some/length", "\x80name/of/some/length", "/name/of/some/length"}) {
            const HashEntry* other = table.Add(key);
            ASSERT_NE(other, nullptr);
            EXPECT_EQ(ht_GetBucketIndex(other), ht_GetBucketIndex(first)) << "kind " << kind << ", " << key;
        }
        EXPECT_EQ(ht_GetCollisionCount(table.get()), 3u);
    }
}

TEST(HashTable, KindsDecideWhichKeysMatch) {
    struct Case {
        std::uint32_t kind;
        std::string stored, asked;
        bool found;
    };
    // Some unequal pairs have the same hash, so the comparison alone separates them: "ab" with a
    // trailing zero adds 2 * 0 and hashes like "ab", and the value 7 hashes alike as one byte or
    // two. In both pairs it is the length that differs.
    const Case cases[] = {
        {kHashKeyTextNoCase, "ScreenWidth", "SCREENWIDTH", true},
        {kHashKeyTextNoCase, "ScreenWidth", "screenwidth", true},
        {kHashKeyBytes, "ScreenWidth", "SCREENWIDTH", false},
        {kHashKeyBytes, "ScreenWidth", "ScreenWidth", true},
        {kHashKeyPath, "A/b", "a\\B", true},
        {kHashKeyPath, "Models\\Tree.ltb", "models/TREE.LTB", true},
        {kHashKeyTextNoCase, "A/b", "a\\B", false},
        {kHashKeyPath, "A/b", "A/c", false},
        // Equal only up to the shorter length: the lengths must agree.
        {kHashKeyTextNoCase, "abc", "abcd", false},
        {kHashKeyBytes, std::string("ab\0", 3), "ab", false},
        // Upper-casing is ASCII only: bytes above 127 must match exactly.
        {kHashKeyTextNoCase, "x\xE9", "x\xC9", false},
        {kHashKeyValue16, std::string{'\x34', '\x12'}, std::string{'\x34', '\x12'}, true},
        {kHashKeyValue16, std::string{'\x34', '\x12'}, std::string{'\x34', '\x13'}, false},
        {kHashKeyValue16, std::string{'\x07', '\x00'}, std::string{'\x07'}, false},
    };
    for (const Case& c : cases) {
        Table table(16, c.kind);
        HashEntry* entry = table.Add(c.stored);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(table.Find(c.asked) == entry, c.found) << "kind " << c.kind << ": " << c.stored << " / " << c.asked;
        if (!c.found) {
            // A miss must give null, not some other entry of the same bucket.
            EXPECT_EQ(table.Find(c.asked), nullptr);
        }
    }
}

// Adding a key that already exists makes a second entry instead of replacing the first. The newer
// one hides the older until it is removed, and ht_FindNext continues from a given entry towards
// older matches.
TEST(HashTable, DuplicateKeysAreFoundNewestFirst) {
    Table table(16, kHashKeyTextNoCase);
    HashEntry* first = table.Add("Name");
    HashEntry* other = table.Add("Other");
    HashEntry* second = table.Add("NAME");
    ASSERT_TRUE(first && other && second);
    EXPECT_EQ(table.Find("name"), second);
    EXPECT_EQ(ht_FindNext(table.get(), second, "name", 4), first);
    EXPECT_EQ(ht_FindNext(table.get(), first, "name", 4), nullptr);
    ht_Remove(table.get(), second);
    EXPECT_EQ(table.Find("name"), first);
}

TEST(HashTable, FindNextDoesNotWrapAroundTheBucket) {
    // All in one bucket: the walk from the oldest match must stop at the head.
    Table table(2, kHashKeyBytes);
    // The chain reads k, x, k from newest to oldest, so the search from the newest has to pass
    // over "x" to reach the older match.
    HashEntry* oldest = table.Add("k");
    table.Add("x");
    HashEntry* newest = table.Add("k");
    EXPECT_EQ(ht_FindNext(table.get(), newest, "k", 1), oldest);
    EXPECT_EQ(ht_FindNext(table.get(), oldest, "k", 1), nullptr);
}

TEST(HashTable, RemovingTheEntryJustReturnedDuringAWalkIsSafe) {
    Table table(8, kHashKeyBytes);
    // Forty keys spread over seven buckets make chains of five or six entries, so removing every
    // second one hits heads, middles and tails.
    for (char c = 0; c < 40; ++c) ASSERT_NE(table.Add(KeyHashing(c)), nullptr);
    const std::vector<std::string> before = WalkKeys(table.get());

    // Remove every second entry while walking, then every remaining one.
    std::vector<std::string> visited, kept;
    bool remove = true;
    HashPos pos = ht_GetFirst(table.get());
    while (pos) {
        HashEntry* entry = ht_GetNext(&pos);
        visited.push_back(KeyOf(entry));
        if (remove) {
            // pos has already moved past this entry, so freeing it does not disturb the walk. That
            // holds for the entry just returned; the one pos stands on must stay.
            ht_Remove(table.get(), entry);
        } else {
            kept.push_back(KeyOf(entry));
        }
        remove = !remove;
    }
    EXPECT_EQ(visited, before);
    EXPECT_EQ(WalkKeys(table.get()), kept);

    // Removing each entry as it is returned must leave no chain behind and bring the bucket counts
    // back to zero.
    pos = ht_GetFirst(table.get());
    while (pos) ht_Remove(table.get(), ht_GetNext(&pos));
    EXPECT_EQ(ht_GetFirst(table.get()), nullptr);
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(ht_GetBucketEntryCount(table.get(), i), 0u);
}

TEST(HashTable, KeysAreCopiedAndTextKeysTerminated) {
    Table table(16, kHashKeyPath);
    std::string key = "Worlds/Level1.dat";
    HashEntry* entry = table.Add(key);
    // Changing the caller's string afterwards must not reach the stored key.
    key[0] = 'X';
    std::uint32_t length = 0;
    const auto* stored = static_cast<const char*>(ht_GetKey(entry, &length));
    EXPECT_EQ(length, 17u);
    // The comparison relies on a terminator after the key, which the length of 17 does not count.
    // The key keeps its original slash and letter case, as these are levelled out just for hashing
    // and comparing.
    EXPECT_STREQ(stored, "Worlds/Level1.dat");
    EXPECT_EQ(ht_GetData(entry), nullptr);
    int value = 0;
    // The table keeps this pointer as given, starting from null, and hands it back through any
    // spelling that matches the key.
    ht_SetData(entry, &value);
    EXPECT_EQ(ht_GetData(table.Find("worlds\\level1.DAT")), &value);
}

TEST(HashTable, RefusesKeysItCannotHold) {
    Table values(16, kHashKeyValue16);
    EXPECT_EQ(values.Add("abc"), nullptr);  // would overflow its pooled entry
    EXPECT_EQ(values.Find("abc"), nullptr);
    EXPECT_NE(values.Add("ab"), nullptr);
    EXPECT_EQ(ht_GetFirst(values.get()) != nullptr, true);

    Table bytes(16, kHashKeyBytes);
    // Cut to 16 bits, 70000 would become 4464 and the key would be stored with a wrong length.
    // 0xFFFF is the longest that fits.
    const std::string huge(70000, 'k');
    EXPECT_EQ(bytes.Add(huge), nullptr);  // the stored length is 16-bit
    EXPECT_NE(bytes.Add(std::string(0xFFFF, 'k')), nullptr);
    // A null key with a non-zero length is refused by adding and finding alike.
    EXPECT_EQ(ht_Add(bytes.get(), nullptr, 3), nullptr);
    EXPECT_EQ(ht_Find(bytes.get(), nullptr, 3), nullptr);
    EXPECT_EQ(ht_Add(nullptr, "ab", 2), nullptr);
    EXPECT_EQ(ht_Find(nullptr, "ab", 2), nullptr);
}

TEST(HashTable, NullArgumentsDoNothing) {
    ht_Destroy(nullptr);
    ht_Remove(nullptr, nullptr);
    ht_SetData(nullptr, nullptr);
    EXPECT_EQ(ht_GetFirst(nullptr), nullptr);
    EXPECT_EQ(ht_GetNext(nullptr), nullptr);
    // A null position is also what a finished walk leaves behind, so asking once more is harmless
    // and gives null again.
    HashPos end = nullptr;
    EXPECT_EQ(ht_GetNext(&end), nullptr);
    EXPECT_EQ(ht_GetData(nullptr), nullptr);
    // Starts at 7 to show that the length is set to 0 even when there is no entry.
    std::uint32_t length = 7;
    EXPECT_EQ(ht_GetKey(nullptr, &length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(HashTable, RemoveIgnoresAnEntryOfAnotherTable) {
    Table a(16, kHashKeyBytes), b(16, kHashKeyBytes);
    HashEntry* entry = a.Add("key");
    // The entry belongs to the other table, so nothing may be unlinked or freed, although both
    // tables have the same shape and kind.
    ht_Remove(b.get(), entry);
    EXPECT_EQ(a.Find("key"), entry);
}

TEST(HashTable, ValueEntriesComeFromTheSharedPoolAndGoBack) {
    IQVMemoryPool* pool = ht_GetValue16EntryPool();
    ASSERT_NE(pool, nullptr);
    // The pool is shared between tables, so the counts are compared with this starting value and
    // not with zero.
    const std::uint32_t before = pool->GetInUseCount();
    HashTable* table = ht_Create(500, kHashKeyValue16);
    ASSERT_NE(table, nullptr);
    std::vector<HashEntry*> entries;
    for (std::uint16_t id = 0; id < 100; ++id) {
        // The low byte comes first, as the hash of this kind expects, so each id hashes to itself.
        const unsigned char key[2] = {static_cast<unsigned char>(id & 0xFF), static_cast<unsigned char>(id >> 8)};
        entries.push_back(ht_Add(table, key, 2));
        ASSERT_NE(entries.back(), nullptr);
    }
    EXPECT_EQ(pool->GetInUseCount(), before + 100);
    // One entry goes back to the pool at once, without waiting for the table to be destroyed, and
    // id 43 must still be found.
    ht_Remove(table, entries[42]);
    EXPECT_EQ(pool->GetInUseCount(), before + 99);
    const unsigned char key42[2] = {42, 0};
    EXPECT_EQ(ht_Find(table, key42, 2), nullptr);
    const unsigned char key43[2] = {43, 0};
    EXPECT_EQ(ht_Find(table, key43, 2), entries[43]);
    // Destroying the table gives back the 99 entries it still holds, so the pointers in entries
    // must not be used after this.
    ht_Destroy(table);
    EXPECT_EQ(pool->GetInUseCount(), before);
}

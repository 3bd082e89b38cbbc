/*
 * Checks where a string pool puts its texts and how it finds them again. A text goes with its
 * terminator into the first chunk whose used bytes plus the new ones stay below the capacity;
 * otherwise a new chunk is made, at least as large as the minimum size. The flag of AddString asks
 * for an equal text already pooled to be returned instead of a new copy. Returned pointers point
 * into the chunk data, so the tests compare addresses to follow the placement.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/memory/mem.h"
#include "core/base/string_pool.h"

TEST(StringPool, TextFillingTheMinimumChunkLeavesItFull) {
    CStringPool pool;
    // 149 characters and the terminator make 150, the minimum size when none is set. A new chunk
    // may be filled completely; the strict comparison applies only to chunks that already exist.
    const std::string text(149, 'a');
    const char* pooled = pool.AddString(text.c_str(), false);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(text, pooled);
    ASSERT_EQ(pool.GetChunkCount(), 1u);
    EXPECT_EQ(pool.GetChunk(0).capacity, 150);
    EXPECT_EQ(pool.GetChunk(0).used, 150);
    // 150 is not less than 150: even the empty text needs a new chunk.
    ASSERT_NE(pool.AddString("", false), nullptr);
    EXPECT_EQ(pool.GetChunkCount(), 2u);
}

TEST(StringPool, LongTextGetsAChunkOfItsOwnSize) {
    CStringPool pool;
    // 300 characters plus the terminator exceed the minimum, so the capacity is exactly 301 with
    // no spare room.
    const std::string text(300, 'z');
    ASSERT_NE(pool.AddString(text.c_str(), false), nullptr);
    ASSERT_EQ(pool.GetChunkCount(), 1u);
    EXPECT_EQ(pool.GetChunk(0).capacity, 301);
    EXPECT_EQ(pool.GetChunk(0).used, 301);
}

TEST(StringPool, TextGoesIntoTheFirstChunkWithRoomToSpare) {
    CStringPool pool;
    pool.SetMinChunkSize(10);
    const char* a = pool.AddString("abcd", false);  // chunk 0: 5 of 10
    const char* b = pool.AddString("efgh", false);  // 5 + 5 = 10 is not < 10: chunk 1
    const char* c = pool.AddString("ijk", false);   // 5 + 4 = 9 < 10: chunk 0
    // Fifteen letters and the terminator need 16 bytes, more than the minimum of 10.
    const char* d = pool.AddString("lmnopqrstuvwxyz", false);  // longer than the minimum
    ASSERT_TRUE(a && b && c && d);
    ASSERT_EQ(pool.GetChunkCount(), 3u);
    // The text starts right behind "abcd" and its terminator.
    EXPECT_EQ(c, a + 5);
    EXPECT_EQ(b, pool.GetChunk(1).data);
    EXPECT_EQ(pool.GetChunk(0).used, 9);
    EXPECT_EQ(pool.GetChunk(2).capacity, 16);
    EXPECT_STREQ(a, "abcd");
    EXPECT_STREQ(c, "ijk");
    EXPECT_STREQ(d, "lmnopqrstuvwxyz");
}

TEST(StringPool, ReuseReturnsTheSameTextCaseSensitively) {
    CStringPool pool;
    const char* first = pool.AddString("abc", true);
    EXPECT_EQ(pool.AddString("abc", true), first);
    // Without the flag a new copy is stored even though an equal text is pooled.
    const char* copy = pool.AddString("abc", false);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, first);
    EXPECT_STREQ(copy, "abc");
    const char* upper = pool.AddString("ABC", true);
    EXPECT_NE(upper, first);
    EXPECT_STREQ(upper, "ABC");
    // A text that is the tail of another pooled text is not equal to it.
    EXPECT_STREQ(pool.AddString("bc", true), "bc");
    EXPECT_EQ(pool.FindString("bc"), pool.AddString("bc", true));
}

TEST(StringPool, FindStringSearchesEveryChunkInOrder) {
    CStringPool pool;
    // "one" takes 4 of 8 bytes. "two" would make 4 + 4 = 8, which is not below 8, so it opens
    // chunk 1; "three" needs 6 and opens chunk 2. The second "two" fits nowhere and opens chunk 3,
    // yet the search must return the earlier copy.
    pool.SetMinChunkSize(8);
    const char* one = pool.AddString("one", false);
    const char* two = pool.AddString("two", false);
    const char* three = pool.AddString("three", false);
    pool.AddString("two", false);
    EXPECT_GE(pool.GetChunkCount(), 2u);
    EXPECT_EQ(pool.FindString("one"), one);
    EXPECT_EQ(pool.FindString("two"), two);
    EXPECT_EQ(pool.FindString("three"), three);
    EXPECT_EQ(pool.FindString("four"), nullptr);
    EXPECT_EQ(pool.FindString(nullptr), nullptr);
    EXPECT_EQ(pool.AddString("three", true), three);
}

TEST(StringPool, AddStringLenCopiesThePrefix) {
    CStringPool pool;
    const char* prefix = pool.AddStringLen("abcdef", false, 3);
    EXPECT_STREQ(prefix, "abc");
    // Only the first three characters are compared, so a different tail still finds the pooled
    // "abc".
    EXPECT_EQ(pool.AddStringLen("abcxyz", true, 3), prefix);
    EXPECT_EQ(pool.FindString("abcdef"), nullptr);
}

TEST(StringPool, RefusesTextsTheChunkFieldsCannotHold) {
    CStringPool pool;
    EXPECT_EQ(pool.AddString(nullptr, true), nullptr);
    EXPECT_EQ(pool.AddStringLen(nullptr, false, 0), nullptr);
    const std::string longest(kStringPoolMaxTextLength, 'x');
    const std::string tooLong(kStringPoolMaxTextLength + 1, 'x');
    // 70000 would wrap to 4464 in sixteen bits, so the length has to be tested before it is
    // narrowed.
    const std::string wayTooLong(70000, 'x');
    EXPECT_EQ(pool.AddString(tooLong.c_str(), false), nullptr);
    EXPECT_EQ(pool.AddStringLen(wayTooLong.c_str(), false, 70000), nullptr);
    // A refused text must not leave an empty chunk behind.
    EXPECT_EQ(pool.GetChunkCount(), 0u);
    const char* pooled = pool.AddString(longest.c_str(), true);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(std::strlen(pooled), longest.size());
    EXPECT_EQ(pool.GetChunk(0).capacity, kStringPoolMaxTextLength + 1);
    EXPECT_EQ(pool.AddString(longest.c_str(), true), pooled);
}

TEST(StringPool, MinimumChunkSizeIsCappedByTheChunkFields) {
    CStringPool pool;
    // The size is cut to 0xFFFF, the largest value the capacity takes here.
    pool.SetMinChunkSize(100000);
    ASSERT_NE(pool.AddString("a", false), nullptr);
    EXPECT_EQ(pool.GetChunk(0).capacity, 0xFFFF);
    EXPECT_STREQ(pool.AddString("b", true), "b");
    EXPECT_EQ(pool.GetChunkCount(), 1u);
}

TEST(StringPool, InsertChunkPlacesAChunkRecord) {
    CStringPool pool;
    pool.AddString("later", false);
    // The test never frees this block: after the successful insert it belongs to the pool. The
    // refused inserts must leave it alone, as the same block is offered again.
    auto* data = static_cast<char*>(mem_Alloc(16));
    std::memcpy(data, "first\0sec", 10);
    EXPECT_FALSE(pool.InsertChunk(2, StringChunk{data, 16, 9}));
    EXPECT_FALSE(pool.InsertChunk(0, StringChunk{data, 16, 17}));
    ASSERT_TRUE(pool.InsertChunk(0, StringChunk{data, 16, 9}));
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    EXPECT_EQ(pool.FindString("first"), data);
    // The unterminated tail "sec" is not a text.
    EXPECT_EQ(pool.FindString("sec"), nullptr);
    // A new text that fits goes into the inserted chunk, now first.
    EXPECT_EQ(pool.AddString("ab", false), data + 9);
}

TEST(StringPool, FreeAllEmptiesThePoolForReuse) {
    CStringPool pool;
    pool.SetMinChunkSize(300);
    for (int i = 0; i < 50; ++i) pool.AddString(std::to_string(i).c_str(), true);
    pool.FreeAll();
    EXPECT_EQ(pool.GetChunkCount(), 0u);
    EXPECT_EQ(pool.FindString("7"), nullptr);
    // Freeing the chunks keeps the configured minimum size.
    EXPECT_EQ(pool.GetMinChunkSize(), 300u);
    EXPECT_STREQ(pool.AddString("again", true), "again");
    pool.Term();
    EXPECT_EQ(pool.GetChunkCount(), 0u);
}

/*
 * Exercises the input and output streams that run over a linked list of fixed-size memory chunks.
 * The output stream adds chunks to a list owned by the caller, and an input stream made over the
 * same list reads them back. The list does not record how much was written, so readers can reach
 * the end of the last chunk and must know the length themselves. Most cases therefore work around
 * the boundary between two chunks. Streams are released on their own; the list outlives them until
 * FreeChunkList.
 */
#include <gtest/gtest.h>

#include <vector>

#include "files/streams/chunk_list.h"
#include "files/streams/streams.h"
#include "files_test_util.h"

namespace {

// A chunk's 65536 bytes include its header, so the data of one chunk is smaller by that much.
constexpr std::uint32_t kDataPerChunk = 65536 - kChunkHeaderSize;

class ChunkStream : public ::testing::Test {
protected:
    // Also runs when a test built no list, which FreeChunkList accepts as null.
    void TearDown() override { FreeChunkList(list); }

    // Writes the bytes through a new chunk output stream.
    void WriteAll(const std::vector<std::uint8_t>& data) {
        IOutStream* out = CreateChunkOutStream(&list);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->Write(data.data(), static_cast<std::uint32_t>(data.size())), QV_OK);
        EXPECT_EQ(out->GetPos(), data.size());
        EXPECT_FALSE(out->ErrorStatus());
        out->Release();
    }

    ChunkHeader* list = nullptr;
};

TEST_F(ChunkStream, SeventyThousandBytesMakeTwoLinkedChunks) {
    // 70000 is more than one chunk's data and less than two, so exactly one link is made.
    const std::vector<std::uint8_t> data = files_test::Pattern(70000);
    WriteAll(data);
    ASSERT_NE(list, nullptr);
    ChunkHeader* second = list->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(list->size, 65536u);
    EXPECT_EQ(second->size, 65536u);
    EXPECT_EQ(list->prev, nullptr);
    EXPECT_EQ(second->prev, list);
    EXPECT_EQ(second->next, nullptr);
    EXPECT_EQ(ChunkDataSize(list), kDataPerChunk);

    IInStream* in = CreateChunkInStream(list);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->GetLen(), 0u);  // the list carries no fill count
    std::vector<std::uint8_t> back(70000);
    ASSERT_EQ(in->Read(back.data(), 70000), QV_OK);
    EXPECT_EQ(back, data);
    EXPECT_EQ(in->GetPos(), 70000u);

    // Across the boundary, from either side.
    for (const std::uint64_t at : {std::uint64_t{kDataPerChunk} - 3, std::uint64_t{kDataPerChunk}, std::uint64_t{10}}) {
        SCOPED_TRACE(at);
        // Starting 3 before the boundary splits the six bytes three and three. The next seek
        // starts right on it, and the last one goes back from the second chunk to the first.
        ASSERT_EQ(in->SeekTo(at), QV_OK);
        std::uint8_t bytes[6];
        ASSERT_EQ(in->Read(bytes, 6), QV_OK);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 6),
                  std::vector<std::uint8_t>(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at) + 6));
        EXPECT_EQ(in->GetPos(), at + 6);
    }
    in->Release();
}

TEST_F(ChunkStream, ReadPastTheLastChunkFails) {
    WriteAll(files_test::Pattern(100));
    IInStream* in = CreateChunkInStream(list);
    // The end of the only chunk is a place to stand, not to read from.
    ASSERT_EQ(in->SeekTo(kDataPerChunk - 2), QV_OK);
    std::uint8_t bytes[4] = {9, 9, 9, 9};
    EXPECT_EQ(in->Read(bytes, 4), QV_ERROR);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[3], 0);
    EXPECT_TRUE(in->ErrorStatus());
    // The error sticks: after it even a read of no bytes fails.
    EXPECT_EQ(in->Read(bytes, 0), QV_ERROR);
    in->Release();
}

TEST_F(ChunkStream, SeekBeyondTheChunksFailsWithoutTheFlag) {
    WriteAll(files_test::Pattern(100));
    IInStream* in = CreateChunkInStream(list);
    EXPECT_EQ(in->SeekTo(kDataPerChunk), QV_OK);
    EXPECT_EQ(in->SeekTo(kDataPerChunk + 1), QV_ERROR);
    EXPECT_FALSE(in->ErrorStatus());
    // A refused seek leaves the position where the last good one put it and does not set the error
    // status, unlike a refused read.
    EXPECT_EQ(in->GetPos(), kDataPerChunk);
    in->Release();
}

TEST_F(ChunkStream, WritingAgainOverwritesFromTheStart) {
    WriteAll(files_test::Pattern(kDataPerChunk + 10, 1));
    ChunkHeader* const first = list;
    ChunkHeader* const second = list->next;
    // A second stream over the same list reuses both chunks.
    const std::vector<std::uint8_t> again = files_test::Pattern(kDataPerChunk + 5, 2);
    WriteAll(again);
    EXPECT_EQ(list, first);
    EXPECT_EQ(list->next, second);
    EXPECT_EQ(second->next, nullptr);
    IInStream* in = CreateChunkInStream(list);
    std::vector<std::uint8_t> back(again.size());
    ASSERT_EQ(in->Read(back.data(), static_cast<std::uint32_t>(back.size())), QV_OK);
    EXPECT_EQ(back, again);
    in->Release();
}

TEST_F(ChunkStream, OutputSeeksBackAndForwards) {
    WriteAll(files_test::Pattern(kDataPerChunk + 100));
    IOutStream* out = CreateChunkOutStream(&list);
    const std::uint8_t mark[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_EQ(out->SeekTo(kDataPerChunk + 50), QV_OK);
    ASSERT_EQ(out->Write(mark, 4), QV_OK);
    ASSERT_EQ(out->SeekTo(kDataPerChunk - 2), QV_OK);  // straddles the boundary
    ASSERT_EQ(out->Write(mark, 4), QV_OK);
    EXPECT_EQ(out->GetPos(), kDataPerChunk + 2u);
    // Two chunks hold 2 * kDataPerChunk bytes. A seek one past that fails, as seeking does not add
    // chunks the way writing does.
    EXPECT_EQ(out->SeekTo(2u * kDataPerChunk + 1), QV_ERROR);
    EXPECT_EQ(out->Write(nullptr, 1), QV_ERROR);
    out->Release();

    IInStream* in = CreateChunkInStream(list);
    std::uint8_t bytes[4];
    ASSERT_EQ(in->SeekTo(kDataPerChunk - 2), QV_OK);
    ASSERT_EQ(in->Read(bytes, 4), QV_OK);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 4), std::vector<std::uint8_t>(mark, mark + 4));
    ASSERT_EQ(in->SeekTo(kDataPerChunk + 50), QV_OK);
    ASSERT_EQ(in->Read(bytes, 4), QV_OK);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 4), std::vector<std::uint8_t>(mark, mark + 4));
    in->Release();
}

TEST_F(ChunkStream, StringsCrossChunks) {
    IOutStream* out = CreateChunkOutStream(&list);
    // Leaves three bytes free in the first chunk, so the string has to continue in the second.
    const std::vector<std::uint8_t> filler(kDataPerChunk - 3, 0x11);
    ASSERT_EQ(out->Write(filler.data(), static_cast<std::uint32_t>(filler.size())), QV_OK);
    ASSERT_EQ(out->WriteString("across"), QV_OK);
    out->Release();
    IInStream* in = CreateChunkInStream(list);
    // ReadString has to start exactly where WriteString did, which is right after the filler.
    ASSERT_EQ(in->SeekTo(filler.size()), QV_OK);
    char text[16];
    ASSERT_EQ(in->ReadString(text, sizeof(text)), QV_OK);
    EXPECT_STREQ(text, "across");
    in->Release();
}

TEST(ChunkList, FactoriesNeedAList) {
    EXPECT_EQ(CreateChunkInStream(nullptr), nullptr);
    EXPECT_EQ(CreateChunkOutStream(nullptr), nullptr);
    EXPECT_EQ(FreeChunkList(nullptr), QV_OK);
    // Classes are numbered from 0, so the count itself is the first number that is out of range.
    EXPECT_EQ(AllocChunk(kQVChunkClassCount), nullptr);
    ChunkHeader* small = AllocChunk(0);
    ASSERT_NE(small, nullptr);
    // The smallest class has 4096 bytes in all, with the header counted in.
    EXPECT_EQ(small->size, 4096u);
    EXPECT_EQ(FreeChunkList(small), QV_OK);
}

}  // namespace

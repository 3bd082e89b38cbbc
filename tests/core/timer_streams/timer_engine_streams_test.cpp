// A side's timer block through the engine's memory and chunk streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/timers/timer_side.h"
#include "files/streams/chunk_list.h"
#include "files/streams/streams.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A side with a game timer, a scaled child and a second root.
class FilledSide {
public:
    // The 25 ms step leaves uneven state behind: the child at 2/3 gets 16.67 ms, so it shows 16
    // and carries about 0.67, while 25 lies inside the second root's limits of 4 to 40. A restore
    // that lost the carry would show against these values.
    FilledSide() {
        EXPECT_TRUE(side.Init(0));
        child = side.List().CreateTimer();
        root = side.List().CreateTimer();
        side.GetGameTimer()->AttachChild(child);
        side.Roots().AddTimer(root);
        child->SetTimeScale(2, 3);
        root->SetStepLimits(4, 40);
        side.AdvanceTo(25);
    }
    // CreateTimer gave one reference to each of these two timers. They are dropped while side
    // still exists, as members are destroyed after this body.
    ~FilledSide() {
        child->Release();
        root->Release();
    }
    CTimerSide side;
    CTimerNode* child = nullptr;
    CTimerNode* root = nullptr;
};

// Saves into a fixed buffer and returns just the bytes up to the stream position. The outcome goes
// out through ok instead of an expectation, so callers can also ask for a save that must fail. The
// buffer gets its full size before the stream takes its address, since growing it later could move
// the storage.
Bytes SaveToMemory(CTimerSide& side, std::size_t capacity, bool* ok) {
    Bytes buffer(capacity);
    IOutStream* out = CreateMemOutStream(buffer.data(), buffer.size());
    EXPECT_NE(out, nullptr);
    *ok = side.SaveTimers(*out);
    buffer.resize(static_cast<std::size_t>(out->GetPos()));
    out->Release();
    return buffer;
}

TEST(TimerEngineStreams, MemoryStreamRoundTrip) {
    FilledSide filled;
    bool ok = false;
    const Bytes saved = SaveToMemory(filled.side, 4096, &ok);
    ASSERT_TRUE(ok);

    CTimerSide restored;
    ASSERT_TRUE(restored.Init(0));
    IInStream* in = CreateMemInStream(saved.data(), static_cast<std::uint32_t>(saved.size()), false);
    ASSERT_TRUE(restored.RestoreTimers(*in));
    // The restore has to stop exactly at the end of the block, so that whatever a save holds
    // behind it can be read next.
    EXPECT_EQ(in->GetPos(), saved.size());
    in->Release();

    CTimerNode* restoredChild = restored.GetGameTimer()->FirstChild();
    ASSERT_NE(restoredChild, nullptr);
    restoredChild->AddRef();  // as an object restored onto it would
    // Restored timers stay held until this call. The child outlives it through the reference added
    // above.
    restored.ReleaseRestored();
    EXPECT_EQ(restoredChild->GetTotalMS(), filled.child->GetTotalMS());
    EXPECT_EQ(restoredChild->GetCarry(), filled.child->GetCarry());
    EXPECT_EQ(restored.Roots().Count(), 1u);  // the unreferenced root went

    restoredChild->Release();
}

TEST(TimerEngineStreams, SavingARestoredSideGivesTheSameBytes) {
    FilledSide filled;
    bool ok = false;
    const Bytes saved = SaveToMemory(filled.side, 4096, &ok);
    ASSERT_TRUE(ok);
    CTimerSide restored;
    IInStream* in = CreateMemInStream(saved.data(), static_cast<std::uint32_t>(saved.size()), true);
    ASSERT_TRUE(restored.RestoreTimers(*in));
    in->Release();
    // Saved before ReleaseRestored, while the child and the second root still exist. Equal bytes
    // also cover the order: AddTimer puts a root at the front, so roots re-added in reading order
    // would come back reversed.
    EXPECT_EQ(SaveToMemory(restored, 4096, &ok), saved);
    EXPECT_TRUE(ok);
}

TEST(TimerEngineStreams, AFullBufferFailsTheSave) {
    FilledSide filled;
    bool ok = true;
    const Bytes whole = SaveToMemory(filled.side, 4096, &ok);
    ASSERT_TRUE(ok);
    // One byte cannot hold the 4-byte count, 60 ends inside the second 49-byte record (4 + 49 =
    // 53), and one byte less than the whole leaves no room for the end of the block.
    for (std::size_t capacity : {std::size_t{1}, std::size_t{60}, whole.size() - 1}) {
        SCOPED_TRACE(capacity);
        SaveToMemory(filled.side, capacity, &ok);
        EXPECT_FALSE(ok);
    }
}

TEST(TimerEngineStreams, TruncatedMemoryStreamsAreRefused) {
    FilledSide filled;
    bool ok = false;
    const Bytes whole = SaveToMemory(filled.side, 4096, &ok);
    ASSERT_TRUE(ok);
    CTimerSide side;
    ASSERT_TRUE(side.Init(0));
    CTimerNode* game = side.GetGameTimer();
    const std::uint32_t live = timer_CountLive();
    // Tries each proper prefix, the empty one included, on the same side. The game timer and the
    // live count from before the loop must still match after each refusal, so a failed restore may
    // neither swap the game timer nor leave half-made timers.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        IInStream* in = CreateMemInStream(whole.data(), static_cast<std::uint32_t>(length), false);
        ASSERT_NE(in, nullptr);
        EXPECT_FALSE(side.RestoreTimers(*in)) << length;
        in->Release();
        EXPECT_EQ(side.GetGameTimer(), game);
        EXPECT_EQ(timer_CountLive(), live);
    }
}

class TimerChunkStreams : public ::testing::Test {
protected:
    void TearDown() override { FreeChunkList(list); }
    void Write(const Bytes& bytes) {
        IOutStream* out = CreateChunkOutStream(&list);
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(out->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())), QV_OK);
        out->Release();
    }
    ChunkHeader* list = nullptr;
};

// A chunk stream cannot tell its length, so the count bound cannot be taken
// from it; a sound block still loads and a huge count is still refused.
TEST_F(TimerChunkStreams, BlocksLoadWithoutAKnownLength) {
    FilledSide filled;
    IOutStream* out = CreateChunkOutStream(&list);
    ASSERT_TRUE(filled.side.SaveTimers(*out));
    out->Release();

    CTimerSide side;
    ASSERT_TRUE(side.Init(0));
    IInStream* in = CreateChunkInStream(list);
    ASSERT_EQ(in->GetLen(), 0u);
    EXPECT_TRUE(side.RestoreTimers(*in));
    in->Release();
    // The game timer, the child and the second root, counted before ReleaseRestored drops the two
    // that nobody else holds.
    EXPECT_EQ(side.List().Count(), 3u);
    EXPECT_EQ(side.Roots().Count(), 2u);
    side.ReleaseRestored();
}

TEST_F(TimerChunkStreams, AHugeCountIsRefusedWithNothingLeft) {
    // The count, then zeros to the end of the chunk: what a damaged save
    // could leave.
    Bytes bytes(65536 - kChunkHeaderSize, 0);
    const std::uint32_t huge = 0xFFFFFFFFu;
    std::memcpy(bytes.data(), &huge, 4);
    // One sound record first, so something is made before the failure.
    const unsigned char record[49] = {0, 0, 0, 0, /* frame */ 0, 0, 0, 0, /* seconds */ 0, 0, 0, 0,
                                      /* total */ 0, 0, 0, 0, /* total s */ 0, 0, 0, 0, 0, 0, 0, 0,
                                      /* carry */ 0, 0, 0, 0, 0, 0, 0, 0, /* scale */ 1, 0, 0, 0, 1, 0, 0, 0,
                                      /* min */ 0, 0, 0, 0, /* max */ 0xFF, 0xFF, 0xFF, 0xFF, /* paused */ 0};
    // Goes right behind the 4-byte count: index 0, scale 1/1, open limits. The zeros after it read
    // as a second record with index 0 again and a scale of 0/0.
    std::memcpy(bytes.data() + 4, record, sizeof(record));
    Write(bytes);

    CTimerSide side;
    ASSERT_TRUE(side.Init(0));
    const std::uint32_t live = timer_CountLive();
    IInStream* in = CreateChunkInStream(list);
    EXPECT_FALSE(side.RestoreTimers(*in));
    in->Release();
    EXPECT_EQ(timer_CountLive(), live);
    // Just the game timer from Init remains.
    EXPECT_EQ(side.List().Count(), 1u);
}

}  // namespace

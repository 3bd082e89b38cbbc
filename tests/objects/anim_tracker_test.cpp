/*
 * Drives an animation tracker by hand through advancing, blending, seeking, copying and saving,
 * and compares its state after each step. The fixture parses a model built in memory and starts
 * the tracker on the walk; its Advance helper passes a report collector as the call-back, so a
 * test sees both the keys reported and the loops counted. Expected times rest on one rule: a loop
 * lasts one millisecond longer than its last key time, so 201 ms for keys at 0, 100 and 200. Some
 * tests take their expected values from the included golden tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/streams/mem_streams.h"
#include "files/streams/streams.h"
#include "files/streams/stream_transfer.h"
#include "objects/models/anim_tracker.h"
#include "objects/base/object_mgr.h"
#include "support/anim_fixtures.h"

namespace {

#include "golden/anim_golden.inc"

constexpr std::uint32_t kWalk = 0;
constexpr std::uint32_t kTurn = 1;
constexpr std::uint32_t kGolden = 2;
constexpr std::uint32_t kStill = 3;

// Collects the reported key strings in order. Set tracker before turning tryChanges on, because
// Record dereferences it as soon as the flag is true.
struct Reports {
    std::vector<std::string> keys;
    CAnimTracker* tracker = nullptr;
    // Inside the report: every change the tracker refuses.
    bool tryChanges = false;

    // Static, because Advance takes a plain function and a user pointer; that pointer has to be a
    // Reports object.
    static void Record(void* user, TrackerId id, const char* keyString) {
        auto* const self = static_cast<Reports*>(user);
        EXPECT_EQ(id, kMainTrackerId);
        self->keys.emplace_back(keyString);
        if (self->tryChanges) {
            CAnimTracker& t = *self->tracker;
            const std::uint32_t time = t.time;
            EXPECT_FALSE(t.SetCurAnim(kTurn, false));
            t.SetCurTime(0);
            t.Reset();
            t.RestartAt(0, false);
            // Starts at 7 so that the zero expected below proves the refused Advance still wrote
            // its loop count.
            std::uint32_t loops = 7;
            t.Advance(50, nullptr, nullptr, &loops);
            EXPECT_EQ(loops, 0u);
            EXPECT_EQ(t.time, time);
            EXPECT_EQ(t.keys.toAnim, kWalk);
        }
    }
};

class AnimTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tracker keeps a pointer to this model, so the model has to be read before Init; the
        // assertion ends the test if reading fails.
        ASSERT_EQ(ReadBytes(model_, WriteModelFile(TrackerModel())), QV_OK);
        tracker_.Init(&model_, kWalk);
    }

    std::uint32_t Advance(std::uint32_t ms) {
        std::uint32_t loops = 0;
        tracker_.Advance(ms, &Reports::Record, &reports_, &loops);
        return loops;
    }

    // Declared before the tracker that points to it, so it is destroyed after it.
    CModel model_;
    CAnimTracker tracker_;
    Reports reports_;
};

TEST_F(AnimTrackerTest, InitPlaysAndLoopsTheGivenAnimation) {
    EXPECT_EQ(tracker_.flags, kTrackerPlaying | kTrackerLooping);
    EXPECT_EQ(tracker_.counter, kNotBlending);
    EXPECT_EQ(tracker_.weightSet, -1);
    EXPECT_TRUE(tracker_.keys.IsValid());
    CAnimTracker outOfRange;
    // An index past the animations falls back to animation 0 instead of failing.
    outOfRange.Init(&model_, 99);
    EXPECT_EQ(outOfRange.keys.toAnim, 0);
    CAnimTracker noModel;
    noModel.Init(nullptr, 0);
    // Without a model the playing flag stays clear, and that is why the tracker counts as stopped
    // although looping is set.
    EXPECT_EQ(noModel.flags, kTrackerLooping);
    EXPECT_FALSE(noModel.keys.IsValid());
    EXPECT_TRUE(noModel.IsStopped());
}

TEST_F(AnimTrackerTest, LoopingWalkReportsEveryKeyAndWraps) {
    // 250 ms is one loop of 201 plus 49. The second k0 is reported on entering the new loop, and
    // 49 of the 100 ms to the next key gives the fraction 0.49.
    EXPECT_EQ(Advance(250), 1u);
    EXPECT_EQ(reports_.keys, (std::vector<std::string>{"k0", "k100", "k200", "k0"}));
    EXPECT_EQ(tracker_.time, 49u);
    EXPECT_FLOAT_EQ(tracker_.fraction, 0.49f);
    EXPECT_FALSE(tracker_.IsStopped());
}

TEST_F(AnimTrackerTest, ClampedWalkEndsPastItsLastKey) {
    tracker_.SetLooping(false);
    // Without looping the step is cut off at 201, one past the last key at 200, and this is the
    // stopped state. The wrap is not taken, so no loop is counted.
    EXPECT_EQ(Advance(250), 0u);
    EXPECT_EQ(reports_.keys, (std::vector<std::string>{"k0", "k100", "k200"}));
    EXPECT_EQ(tracker_.time, 201u);
    EXPECT_EQ(tracker_.fraction, 1.0f);
    EXPECT_TRUE(tracker_.IsStopped());
    // Past the end it stays on the last key.
    EXPECT_EQ(Advance(10), 0u);
    EXPECT_EQ(tracker_.keys.fromKey, 2);
    EXPECT_EQ(tracker_.keys.toKey, 2);
}

TEST_F(AnimTrackerTest, MatchesTheGoldenWalk) {
    bool looping = false;
    CAnimTracker tracker;
    for (const GoldenTrackerRow& row : kGoldenTrackerRows) {
        // Rows of one mode continue on the same tracker, so their order in the table matters. A
        // change of mode starts afresh, and the address test does the same for the first row,
        // whose mode may equal the initial false.
        if (row.looping != looping || &row == &kGoldenTrackerRows[0]) {
            tracker.Init(&model_, kGolden);
            tracker.SetLooping(row.looping);
            looping = row.looping;
        }
        SCOPED_TRACE(testing::Message() << (row.looping ? "looping" : "clamped") << " +" << row.advance);
        Reports reports;
        std::uint32_t loops = 99;
        tracker.Advance(row.advance, &Reports::Record, &reports, &loops);
        std::string joined;
        for (const std::string& key : reports.keys) joined += key;
        EXPECT_EQ(joined, row.reports);
        EXPECT_EQ(loops, row.loops);
        EXPECT_EQ(tracker.time, row.time);
        EXPECT_EQ(tracker.keys.fromKey, row.fromKey);
        EXPECT_EQ(tracker.keys.toKey, row.toKey);
        EXPECT_NEAR(tracker.fraction, row.fraction, 1e-6f);
    }
}

TEST_F(AnimTrackerTest, BlendInThenContinueTheNewAnimation) {
    Advance(150);
    // At 150 ms the walk lies between keys 1 and 2. The blend starts from key 2, the one it was
    // heading for.
    ASSERT_TRUE(tracker_.SetCurAnim(kTurn, true));
    EXPECT_EQ(tracker_.counter, 0);
    EXPECT_EQ(tracker_.keys.fromAnim, kWalk);
    EXPECT_EQ(tracker_.keys.fromKey, 2);  // frozen where the walk stood
    EXPECT_EQ(tracker_.flags & kTrackerStartedWithoutBlend, 0);
    Advance(50);
    EXPECT_FLOAT_EQ(tracker_.fraction, 0.25f);
    EXPECT_EQ(tracker_.time, 0u);
    EXPECT_TRUE(tracker_.IsInterpolating());
    // A blend lasts 200 ms and 50 are already spent. The next 150 finish it and the last 50 play
    // the turn, which puts time at 50 and the fraction at 50 / 200 = 0.25.
    Advance(200);
    EXPECT_FALSE(tracker_.IsInterpolating());
    EXPECT_EQ(tracker_.keys.fromAnim, kTurn);
    EXPECT_EQ(tracker_.time, 50u);
    EXPECT_FLOAT_EQ(tracker_.fraction, 0.25f);
}

TEST_F(AnimTrackerTest, AnimationChangeWithoutBlend) {
    Advance(150);
    ASSERT_TRUE(tracker_.SetCurAnim(kTurn, false));
    EXPECT_EQ(tracker_.counter, kNotBlending);
    EXPECT_EQ(tracker_.keys.fromAnim, kTurn);
    EXPECT_EQ(tracker_.keys.fromKey, 0);
    EXPECT_NE(tracker_.flags & kTrackerStartedWithoutBlend, 0);
    // The count is the first index out of range. The refused call leaves the turn running.
    EXPECT_FALSE(tracker_.SetCurAnim(model_.animList.Count(), false));
    EXPECT_EQ(tracker_.keys.toAnim, kTurn);
}

TEST_F(AnimTrackerTest, ALongGapDuringABlendEndsIt) {
    ASSERT_TRUE(tracker_.SetCurAnim(kTurn, true));
    // The blend takes the first 200 ms. The remaining 39,800 hold 198 whole loops of 201 (39,798),
    // so time ends at 2.
    Advance(40000);  // past what the 16-bit counter holds
    EXPECT_FALSE(tracker_.IsInterpolating());
    EXPECT_EQ(tracker_.keys.fromAnim, kTurn);
    EXPECT_GE(tracker_.fraction, 0.0f);
    EXPECT_LE(tracker_.fraction, 1.0f);
    // 39,800 ms of turning, 201 ms a loop.
    EXPECT_EQ(tracker_.time, 39800u % 201u);
}

TEST_F(AnimTrackerTest, SetCurTimeClampsToTheLastKey) {
    tracker_.SetCurTime(1000);
    // Seeking stops at 200, the last key itself, not at the 201 that a clamped Advance reaches.
    EXPECT_EQ(tracker_.time, 200u);
    EXPECT_EQ(tracker_.keys.toKey, 2);
    EXPECT_EQ(tracker_.keys.fromKey, 1);
    EXPECT_FLOAT_EQ(tracker_.fraction, 1.0f);
    tracker_.SetCurTime(150);
    EXPECT_EQ(tracker_.time, 150u);
    EXPECT_FLOAT_EQ(tracker_.fraction, 0.5f);
    tracker_.Reset();
    EXPECT_EQ(tracker_.time, 0u);
    EXPECT_EQ(tracker_.keys.toKey, 0);
}

TEST_F(AnimTrackerTest, ChangesFromInsideAKeyReportAreIgnored) {
    reports_.tracker = &tracker_;
    reports_.tryChanges = true;
    // The collector tries its changes at both k0 and k100. Reaching 150 with two reports shows
    // that none of them disturbed the walk in progress.
    Advance(150);
    EXPECT_EQ(reports_.keys.size(), 2u);
    EXPECT_EQ(tracker_.time, 150u);
    EXPECT_EQ(tracker_.flags & kTrackerInCallback, 0);
}

TEST_F(AnimTrackerTest, RatesThatMakeNoStepOrAHugeOneReturnAtOnce) {
    ASSERT_TRUE(tracker_.SetCurAnim(kStill, false));  // keys all at 0 ms
    struct Case {
        float rate;
        std::uint32_t loops;
    };
    // With all keys at 0 ms a loop takes 1 ms, so the loop count shows the size of the step.
    // Negative and NaN rates give no step; the huge and infinite ones give the same 2^31 loops,
    // which must be counted without being walked one by one.
    const Case cases[] = {{-1.0f, 0}, {NAN, 0}, {1e9f, 2147483648u}, {INFINITY, 2147483648u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        tracker_.rate = c.rate;
        std::uint32_t loops = 0;
        tracker_.Update(1000, &Reports::Record, &reports_, &loops);
        EXPECT_EQ(loops, c.loops);
    }
    // Only the walked loops report their keys.
    EXPECT_LE(reports_.keys.size(), 2 * kMaxWalkedLoops);
}

TEST_F(AnimTrackerTest, APausedTrackerDoesNotMove) {
    tracker_.SetPlaying(false);
    tracker_.Update(100, nullptr, nullptr, nullptr);
    EXPECT_EQ(tracker_.time, 0u);
    EXPECT_TRUE(tracker_.IsStopped());
}

TEST_F(AnimTrackerTest, RestartAtAdvancesSilently) {
    tracker_.RestartAt(120, false);
    EXPECT_EQ(tracker_.time, 120u);
    // 120 lies between the keys at 100 and 200, so key 2 is the target.
    EXPECT_EQ(tracker_.keys.toKey, 2);
    EXPECT_TRUE(reports_.keys.empty());
}

TEST_F(AnimTrackerTest, CopyFromKeepsIdWeightSetAndMovementEncoding) {
    Advance(120);
    CAnimTracker copy;
    copy.Init(&model_, kTurn);
    // These three differ from the source's values, so finding them unchanged after CopyFrom shows
    // they belong to the destination, while time, keys and rate are taken over.
    copy.id = 3;
    copy.weightSet = 1;
    copy.flags |= kTrackerMovementEncoding;
    tracker_.rate = 2.0f;
    copy.CopyFrom(tracker_);
    EXPECT_EQ(copy.id, 3);
    EXPECT_EQ(copy.weightSet, 1);
    EXPECT_NE(copy.flags & kTrackerMovementEncoding, 0);
    EXPECT_EQ(copy.time, 120u);
    EXPECT_EQ(copy.keys.toAnim, kWalk);
    EXPECT_EQ(copy.rate, 2.0f);
}

TEST_F(AnimTrackerTest, SavedRecordMatchesTheGoldenBytesAndLoadsBack) {
    CAnimTracker saved;
    saved.Init(&model_, kTurn);
    saved.flags = 0x13;
    saved.counter = 120;
    saved.rate = 0.5f;
    saved.time = 4321;
    saved.blendWeight = 0.75f;
    saved.weightSet = 2;
    saved.fraction = 0.25f;
    saved.keys = CAnimKeyRef{&model_, 1, 3, 2, 0};
    std::uint8_t bytes[64] = {};
    IOutStream* out = CreateMemOutStream(bytes, sizeof(bytes));
    ASSERT_NE(out, nullptr);
    CStreamTransfer save(*out);
    EXPECT_TRUE(saved.Serialize(save));
    EXPECT_EQ(out->GetPos(), kTrackerRecordBytes);
    SafeReleaseStream(&out);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + kTrackerRecordBytes),
              std::vector<std::uint8_t>(std::begin(kGoldenTrackerRecord), std::end(kGoldenTrackerRecord)));

    CAnimTracker loaded;
    loaded.Init(&model_, 0);
    // The identifier is not restored from the record: it must still be 9 after loading.
    loaded.id = 9;
    CMemInStream in(bytes, kTrackerRecordBytes, false);
    CStreamTransfer load(in);
    ASSERT_TRUE(loaded.Serialize(load));
    EXPECT_EQ(loaded.flags, 0x13);
    EXPECT_EQ(loaded.counter, 120);
    EXPECT_EQ(loaded.time, 4321u);
    EXPECT_EQ(loaded.weightSet, 2);
    EXPECT_EQ(loaded.keys.fromKey, 3);
    EXPECT_EQ(loaded.keys.toAnim, 2);
    EXPECT_EQ(loaded.keys.model, &model_);
    EXPECT_EQ(loaded.id, 9);
}

TEST_F(AnimTrackerTest, ABadRecordLeavesTheTrackerAsItWas) {
    // The record cut at every byte, and one whose counter is below -1.
    std::vector<std::vector<std::uint8_t>> records;
    // Cuts run from the empty record to one byte short of the full one, so each lacks at least its
    // last byte.
    for (std::size_t cut = 0; cut < std::size(kGoldenTrackerRecord); ++cut) {
        records.emplace_back(std::begin(kGoldenTrackerRecord), std::begin(kGoldenTrackerRecord) + cut);
    }
    std::vector<std::uint8_t> badCounter(std::begin(kGoldenTrackerRecord), std::end(kGoldenTrackerRecord));
    // The counter is stored low byte first in bytes 1 and 2, so these make 0xFFF0, which is -16 as
    // a signed 16-bit value.
    badCounter[1] = 0xF0;  // counter -16
    badCounter[2] = 0xFF;
    records.push_back(badCounter);
    for (const std::vector<std::uint8_t>& record : records) {
        // Moves the tracker to a new time before each load. A looping walk stays below 201, so a
        // time taken from the record, 4321, would show up at once.
        Advance(120);
        const std::uint32_t time = tracker_.time;
        CMemInStream in(record.data(), record.size(), false);
        CStreamTransfer load(in);
        EXPECT_FALSE(tracker_.Serialize(load));
        EXPECT_EQ(tracker_.time, time);
        EXPECT_EQ(tracker_.counter, kNotBlending);
    }
}

TEST(AnimKeyFraction, WorksOnUnsignedDifferences) {
    // The arguments are the end time, the current time and the start time: (150 - 100) / (200 -
    // 100) = 0.5. The next call has an empty span, 100 - 100, and must give 0 instead of dividing
    // by it.
    EXPECT_FLOAT_EQ(AnimKeyFraction(200, 150, 100), 0.5f);
    EXPECT_EQ(AnimKeyFraction(100, 50, 100), 0.0f);
    // Differences wrap as unsigned values instead of going negative.
    EXPECT_FLOAT_EQ(AnimKeyFraction(0x80000000u, 0x40000000u, 0), 0.5f);
}

TEST(TrackerBank, HoldsTrackers) {
    ObjectMgr manager;
    ASSERT_NE(manager.trackerBank, nullptr);
}

}  // namespace

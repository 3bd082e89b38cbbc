// The animation section the server writes for a model instance, bit by bit:
// the time's size code against the animation's length, the short and long
// index forms, rate, blend weight and the added trackers' ids and weight
// sets.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "objects/instances/model_instance.h"
#include "objects/models/anim_tracker.h"
#include "objects/models/model.h"
#include "server/replication/object_replication.h"
#include "tests/objects/support/anim_fixtures.h"

namespace {

// The low n bits of the value in the order they are written.
std::string B(std::uint32_t value, std::uint32_t n) {
    std::string bits;
    // Bit 0 comes first, so B(3, 6) is "110000". The literals in the tables use the same order:
    // size code 1 is spelled "10" and code 2 is "01".
    for (std::uint32_t i = 0; i < n; ++i) bits.push_back(((value >> i) & 1) ? '1' : '0');
    return bits;
}
// Takes the float's raw 32 bits, so rate and weight are compared exactly, with no tolerance.
std::string F(float value) { return B(std::bit_cast<std::uint32_t>(value), 32); }

// Reads back until no bits are left, so one bit too many at the end fails a comparison just as a
// wrong bit does.
std::string Written(const CModelInstance& instance) {
    CPacketWriter writer;
    sm_WriteAnimTrackers(instance, writer);
    CPacketReader reader;
    reader.FromWriter(writer);
    std::string bits;
    while (reader.GetBitsLeft() > 0) bits.push_back(reader.ReadBits(1) ? '1' : '0');
    return bits;
}

// Animations whose lengths (ms) sit at the size codes' edges, in units of
// 8 ms rounded up: 8, 9, 63, 64, 1023, 1024.
constexpr std::uint32_t kLengths[] = {64, 72, 504, 512, 8184, 8192};

class AnimTrackerSectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ModelDesc desc;
        desc.nodes = {{"root", -1, 0, At(0, 0, 0)}};
        for (const std::uint32_t length : kLengths) {
            // An animation's index is its place in kLengths. The second key sits at the full
            // length, with one still pose for each key.
            AddStoredAnimation(desc, AnimWithKeys("a" + std::to_string(length), {{0, ""}, {length, ""}}),
                               StillPoses(desc, 2));
        }
        ASSERT_EQ(ReadBytes(model_, WriteModelFile(desc)), QV_OK);
    }
    void TearDown() override {
        // Members are destroyed in reverse order, added_ before instance_, so the ring is taken
        // apart while both still exist. The loop also visits trackers Add never handed out.
        for (CAnimTracker& t : added_) t.RingRemove();
    }
    // Links the next free tracker behind the main one; call order is the order in the section. The
    // array allows three calls per test.
    CAnimTracker& Add(TrackerId id, std::uint32_t anim, std::int32_t weightSet) {
        CAnimTracker& t = added_[count_++];
        t.RingInit();
        t.Init(&model_, anim);
        t.id = id;
        t.weightSet = weightSet;
        t.RingAppendTo(instance_.mainTracker);
        return t;
    }

    CModel model_;
    CModelInstance instance_;
    CAnimTracker added_[3];
    std::uint32_t count_ = 0;
};

TEST_F(AnimTrackerSectionTest, TheMainTrackerEncodesAsTheTableSays) {
    struct Case {
        const char* name;
        std::uint32_t anim;
        // Written in 8 ms units rounded up: 20 ms gives 3, 505 gives 64, 8001 gives 1001. The
        // width follows the animation's length, so time 0 in the 512 ms animation still takes ten
        // bits.
        std::uint32_t timeMs;
        // A stopped tracker takes 14 index bits instead of 8, and one more bit after them.
        bool playing;
        // A rate or weight of 1.0 costs a single 0 bit; another value is a 1 bit and the 32 bits
        // of F.
        float rate;
        float weight;
        std::string fields;  // after the leading 1 bit, before the closing 0
    } const cases[] = {
        {"8 units: code 0, one bit", 0, 8, true, 1.0f, 1.0f, "1" "0" + B(0, 8) + "1" "00" "1" "0" "0"},
        {"9 units: code 1, six bits", 1, 20, true, 1.0f, 1.0f, "1" "0" + B(1, 8) + "1" "10" + B(3, 6) + "0" "0"},
        {"63 units: still code 1", 2, 500, true, 1.0f, 1.0f, "1" "0" + B(2, 8) + "1" "10" + B(63, 6) + "0" "0"},
        {"64 units: code 2, ten bits", 3, 505, true, 1.0f, 1.0f, "1" "0" + B(3, 8) + "1" "01" + B(64, 10) + "0" "0"},
        {"1023 units: still code 2", 4, 8184, true, 1.0f, 1.0f,
         "1" "0" + B(4, 8) + "1" "01" + B(1023, 10) + "0" "0"},
        {"1024 units: code 3, 32 bits", 5, 8001, true, 1.0f, 1.0f,
         "1" "0" + B(5, 8) + "1" "11" + B(1001, 32) + "0" "0"},
        {"stopped: the long index form", 3, 0, false, 1.0f, 1.0f,
         "1" "1" + B(3, 14) + "0" "1" "01" + B(0, 10) + "0" "0"},
        {"rate and blend weight", 1, 0, true, 2.0f, 0.5f, "1" "0" + B(1, 8) + "1" "10" + B(0, 6) + "1" + F(2.0f) + "1" + F(0.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAnimTracker& main = instance_.mainTracker;
        // One tracker serves all cases, so each field the table varies is set again after Init.
        main.Init(&model_, c.anim);
        main.time = c.timeMs;
        main.SetPlaying(c.playing);
        main.rate = c.rate;
        main.blendWeight = c.weight;
        EXPECT_EQ(Written(instance_), "1" + c.fields + "0");
    }
}

TEST_F(AnimTrackerSectionTest, AddedTrackersCarryTheirIdAndWeightSetAndSkippedOnesLeaveNoTrace) {
    instance_.mainTracker.Init(&model_, 0);
    Add(3, 1, 9);
    // Sits between two written trackers, so the walk must pass over it and go on.
    CAnimTracker& hidden = Add(4, 1, 0);
    hidden.flags |= kTrackerNotReplicated;
    CAnimTracker& last = Add(5, 0, 2);
    last.flags |= kTrackerStartedWithoutBlend;
    last.SetLooping(false);
    const std::string main = "1" "1" "0" + B(0, 8) + "1" "00" "0" "0" "0";
    // Weight set 9 does not fit in three bits, so a 1 bit and eight bits carry it.
    const std::string wide = "1" "1" "0" + B(1, 8) + "1" "10" + B(0, 6) + B(3, 8) + "1" + B(9, 8) + "0" "0";
    // Weight set 2 fits the short form, a 0 bit and three bits. The zeros on either side of the
    // index form and index come from the flag and the looping set above.
    const std::string narrow = "1" "0" "0" + B(0, 8) + "0" "00" "0" + B(5, 8) + "0" + B(2, 3) + "0" "0";
    EXPECT_EQ(Written(instance_), main + wide + narrow + "0");

    // Without an animation of its own the main tracker ends the walk.
    instance_.mainTracker.keys.model = nullptr;
    // The added trackers are still linked and have their model, yet only the closing 0 is written.
    EXPECT_EQ(Written(instance_), "0");
}

}  // namespace

/*
 * The tests check the contents of CRecordArray together with its spare slots, which show when it
 * reallocates. The growth step sets how many spare slots a reallocation leaves, and later
 * insertions use those up in place. An unchanged Data() pointer is the sign that no reallocation
 * took place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "core/base/record_array.h"

namespace {

std::vector<int> Contents(const CRecordArray<int>& array) {
    return std::vector<int>(array.Data(), array.Data() + array.Count());
}

}  // namespace

TEST(RecordArray, AppendsKeepSpareSlotsOfTheGrowthStep) {
    CRecordArray<int> array(2);
    // The first append allocates room for its record and two more. The next two use those up, and
    // the fourth allocates again and leaves two.
    const std::uint32_t spareAfter[] = {2, 1, 0, 2};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(array.Append(i));
        EXPECT_EQ(array.SpareSlots(), spareAfter[i]) << "after " << i + 1 << " records";
    }
    EXPECT_EQ(Contents(array), (std::vector<int>{0, 1, 2, 3}));
}

TEST(RecordArray, InsertsAtEndsAndMiddleWithAndWithoutSpareSlots) {
    // Start from {1, 2, 3} with no spare slot: the first insertion reallocates,
    // the second (with a growth step) uses a spare slot in place.
    struct Case {
        // The positions apply in turn, 10 going in at first and then 20 at second, which counts
        // the 10 already there.
        std::uint32_t growthStep, first, second;
        std::vector<int> expected;
        std::uint32_t spare;
    };
    // With {3, 2, 1}, 10 at index 2 gives {1, 2, 10, 3}, and 20 at index 1 then gives {1, 20, 2,
    // 10, 3}. Of the 3 spare slots left by the first insertion, 2 remain.
    const Case cases[] = {
        {0, 0, 0, {20, 10, 1, 2, 3}, 0},
        {0, 3, 4, {1, 2, 3, 10, 20}, 0},
        {0, 1, 3, {1, 10, 2, 20, 3}, 0},
        {3, 0, 0, {20, 10, 1, 2, 3}, 2},
        {3, 3, 4, {1, 2, 3, 10, 20}, 2},
        {3, 2, 1, {1, 20, 2, 10, 3}, 2},
        {3, 3, 0, {20, 1, 2, 3, 10}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.growthStep << ", at " << c.first << " then " << c.second);
        // Filling with a growth step of 0 leaves no spare slot. The real step is set only
        // afterwards, so the first insertion has to reallocate.
        CRecordArray<int> array(0);
        for (int v : {1, 2, 3}) ASSERT_TRUE(array.Append(v));
        array.SetGrowthStep(c.growthStep);
        ASSERT_EQ(array.SpareSlots(), 0u);
        ASSERT_TRUE(array.Insert(c.first, 10));
        EXPECT_EQ(array.SpareSlots(), c.growthStep);
        const int* afterFirst = array.Data();
        ASSERT_TRUE(array.Insert(c.second, 20));
        if (c.growthStep > 0) {
            EXPECT_EQ(array.Data(), afterFirst) << "a spare slot was left";
        }
        EXPECT_EQ(Contents(array), c.expected);
        EXPECT_EQ(array.SpareSlots(), c.spare);
        EXPECT_EQ(array.Count(), 5u);
    }
}

TEST(RecordArray, RefusesAnIndexPastTheEnd) {
    CRecordArray<int> array(4);
    // An index equal to Count() appends, and only a larger one is refused. That makes 1 too far in
    // an empty array and 2 too far with one record.
    EXPECT_FALSE(array.Insert(1, 7));
    ASSERT_TRUE(array.Insert(0, 7));
    EXPECT_FALSE(array.Insert(2, 8));
    EXPECT_EQ(Contents(array), (std::vector<int>{7}));
    EXPECT_EQ(array.SpareSlots(), 4u);
}

TEST(RecordArray, InsertsACopyOfItsOwnRecord) {
    for (std::uint32_t step : {0u, 4u}) {
        CRecordArray<int> array(step);
        for (int v : {1, 2, 3}) ASSERT_TRUE(array.Append(v));
        // The new record comes from the array that is being shifted. Step 0 takes the reallocating
        // path, and step 4, with two spare slots left, the path in place.
        ASSERT_TRUE(array.Insert(0, array[2]));
        EXPECT_EQ(Contents(array), (std::vector<int>{3, 1, 2, 3})) << "step " << step;
    }
}

TEST(RecordArray, FreeEmptiesAndAllowsReuse) {
    CRecordArray<int> array(2);
    for (int v : {1, 2, 3}) ASSERT_TRUE(array.Append(v));
    array.Free();
    EXPECT_EQ(array.Count(), 0u);
    EXPECT_EQ(array.SpareSlots(), 0u);
    EXPECT_EQ(array.Data(), nullptr);
    ASSERT_TRUE(array.Append(9));
    EXPECT_EQ(Contents(array), (std::vector<int>{9}));
}

TEST(RecordArray, ReserveMakesRoomOnceAndKeepsTheRecords) {
    struct Case {
        std::uint32_t growthStep, extra, spare;
    };
    // From {1, 2} with the spare slots of the growth step.
    const Case cases[] = {{0, 0, 0}, {0, 5, 5}, {3, 2, 2}, {3, 6, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "growth " << c.growthStep << ", extra " << c.extra);
        CRecordArray<int> array(c.growthStep);
        ASSERT_TRUE(array.Append(1));
        ASSERT_TRUE(array.Append(2));
        const std::uint32_t spareBefore = array.SpareSlots();
        ASSERT_TRUE(array.Reserve(c.extra));
        // Reserve counts slots that are already free. With step 3 the two appends leave 2 spare,
        // so reserving 2 changes nothing, and reserving 6 gives exactly 6 with no growth step on
        // top.
        EXPECT_EQ(array.SpareSlots(), std::max(spareBefore, c.spare));
        const int* const data = array.Data();
        for (std::uint32_t i = 0; i < c.extra; ++i) ASSERT_TRUE(array.Append(10 + static_cast<int>(i)));
        if (c.extra) {
            EXPECT_EQ(array.Data(), data) << "the reserved appends reallocate nothing";
        }
        EXPECT_EQ(array.Count(), 2 + c.extra);
        EXPECT_EQ(array[0], 1);
        EXPECT_EQ(array[1], 2);
    }
}

TEST(RecordArray, ReservePastTheLargestCountChangesNothing) {
    CRecordArray<int> array;
    ASSERT_TRUE(array.Append(7));
    // One record plus this many would wrap to 0 in 32 bits, so the request has to be refused
    // before anything is allocated.
    EXPECT_FALSE(array.Reserve(std::numeric_limits<std::uint32_t>::max()));
    EXPECT_EQ(Contents(array), std::vector<int>{7});
    EXPECT_EQ(array.SpareSlots(), 0u);
}

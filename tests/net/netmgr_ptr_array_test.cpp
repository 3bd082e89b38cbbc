/*
 * Pins how the pointer array orders its items and sizes its storage, with the slot arithmetic seen
 * through SpareSlots after each insert or removal. The items are addresses of locals, so
 * comparisons check which pointer sits where and not the ints behind it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "net/packets/ptr_array.h"

namespace {

std::vector<int*> Items(const PtrArray<int>& array) {
    std::vector<int*> items;
    for (std::uint32_t i = 0; i < array.Count(); ++i) items.push_back(array[i]);
    return items;
}

TEST(NetMgrPtrArray, GrowthStepZeroKeepsTheExactSize) {
    int v[4] = {};
    PtrArray<int> array;
    EXPECT_TRUE(array.Append(&v[1]));
    EXPECT_TRUE(array.InsertAt(0, &v[0]));
    EXPECT_TRUE(array.Append(&v[3]));
    EXPECT_TRUE(array.InsertAt(2, &v[2]));
    // Index 9 lies past the four items, so the insert is refused and the order stays as it was.
    EXPECT_FALSE(array.InsertAt(9, &v[0]));
    EXPECT_EQ(Items(array), (std::vector<int*>{&v[0], &v[1], &v[2], &v[3]}));
    EXPECT_EQ(array.SpareSlots(), 0u);
    array.RemoveAt(1);
    EXPECT_EQ(array.SpareSlots(), 0u);
    array.RemoveAt(7);  // past the end: nothing
    EXPECT_EQ(Items(array), (std::vector<int*>{&v[0], &v[2], &v[3]}));
    EXPECT_TRUE(array.Remove(&v[3]));
    EXPECT_FALSE(array.Remove(&v[3]));
    EXPECT_EQ(array.Find(&v[2]), 1);
    array.RemoveAt(0);
    array.RemoveAt(0);
    EXPECT_TRUE(array.IsEmpty());
    EXPECT_EQ(array.SpareSlots(), 0u);
}

TEST(NetMgrPtrArray, GrowthStepLeavesSpareSlotsAndShrinksPastTwiceThem) {
    int v[6] = {};
    PtrArray<int> array(2);
    array.Append(&v[0]);
    EXPECT_EQ(array.SpareSlots(), 2u);  // 1 + 2 slots
    array.Append(&v[1]);
    array.Append(&v[2]);
    EXPECT_EQ(array.SpareSlots(), 0u);
    array.Append(&v[3]);
    // The three slots were full, so the fourth item moves the array to 4 + 2 = 6 slots.
    EXPECT_EQ(array.SpareSlots(), 2u);
    // In place while the spare slots stay below four...
    array.RemoveAt(0);
    EXPECT_EQ(array.SpareSlots(), 3u);
    // ...then copied into count - 1 + 2 slots.
    array.RemoveAt(0);
    // Removing in place would leave 4 of 6 slots spare, which reaches twice the step; 3 - 1 + 2 =
    // 4 slots hold the two items instead.
    EXPECT_EQ(array.SpareSlots(), 2u);
    EXPECT_EQ(Items(array), (std::vector<int*>{&v[2], &v[3]}));
}

}  // namespace

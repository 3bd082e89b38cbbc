// The property list of a create request: kept sorted for the modules'
// lookups, grown by six, texts inline up to 15 characters and on the heap
// beyond, and given back whole however it is let go.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qv_object_create_info.h"
#include "server/objects/object_props.h"

namespace {

std::vector<std::string> Names(const ObjectPropList& list) {
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < list.Count(); ++i) names.emplace_back(list.EntryAt(i)->name);
    return names;
}

TEST(ObjectProps, EntriesStaySortedAndAreFoundByName) {
    ObjectPropList list;
    for (const char* name : {"Pos", "Name", "Zed", "Alpha", "Mid"}) {
        ObjectProperty* const prop = list.FindOrAdd(name);
        ASSERT_NE(prop, nullptr);
        prop_SetInt(*prop, static_cast<std::int32_t>(name[0]));
    }
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Alpha", "Mid", "Name", "Pos", "Zed"}));
    EXPECT_EQ(list.GetInt("Zed"), 'Z');
    EXPECT_EQ(list.GetInt("Name"), 'N');
    EXPECT_EQ(list.Find("Nam"), nullptr);
    EXPECT_EQ(list.Find("name"), nullptr);
    EXPECT_EQ(list.Find(nullptr), nullptr);
    // Found again, not added.
    EXPECT_EQ(list.FindOrAdd("Mid"), list.Find("Mid"));
    EXPECT_EQ(list.Count(), 5u);
    // A lookup of the wrong kind gives the fallback.
    EXPECT_STREQ(list.GetText("Pos", "none"), "none");
    EXPECT_EQ(list.GetReal("Pos", 2.5f), 2.5f);
}

TEST(ObjectProps, AFullListGrowsBySixKeepingWhatItHolds) {
    ObjectPropList list;
    const std::string longText(40, 'x');
    for (int i = 0; i < 7; ++i) {
        ObjectProperty* const prop = list.FindOrAdd(("P" + std::to_string(i)).c_str());
        ASSERT_NE(prop, nullptr);
        ASSERT_TRUE(prop_SetText(*prop, kPropString, (longText + std::to_string(i)).c_str()));
        EXPECT_EQ(list.capacity, i < 6 ? 6u : 12u);
    }
    ASSERT_TRUE(list.Reserve(40));
    EXPECT_EQ(list.capacity, 40u);
    ASSERT_TRUE(list.Reserve(3));
    EXPECT_EQ(list.capacity, 40u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(list.GetText(("P" + std::to_string(i)).c_str()), longText + std::to_string(i));

    list.Empty();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.capacity, 40u);
    EXPECT_EQ(list.Find("P0"), nullptr);
}

TEST(ObjectProps, TextsUpToFifteenCharactersAreKeptInline) {
    ObjectPropList list;
    ObjectProperty& prop = *list.FindOrAdd("Text");
    ASSERT_TRUE(prop_SetText(prop, kPropText7, "fifteen chars!!"));
    EXPECT_EQ(prop.heapText, nullptr);
    EXPECT_STREQ(list.GetText("Text"), "fifteen chars!!");
    ASSERT_TRUE(prop_SetText(prop, kPropText8, "sixteen chars!!!"));
    ASSERT_NE(prop.heapText, nullptr);
    EXPECT_STREQ(list.GetText("Text"), "sixteen chars!!!");
    // Another kind of value lets the heap text go.
    prop_SetRotation(prop, QVRotation(0, 1, 0, 0));
    EXPECT_EQ(prop.heapText, nullptr);
    EXPECT_EQ(list.GetRotation("Text"), QVRotation(0, 1, 0, 0));
    // A new property is an empty text with the identity rotation.
    const ObjectProperty& fresh = *list.FindOrAdd("Fresh");
    EXPECT_EQ(fresh.type, kPropString);
    EXPECT_STREQ(fresh.GetText(), "");
    EXPECT_EQ(fresh.rotation, QVRotation());
}

// Whoever holds the list lets it go the same way: through the engine's own
// release function, once.
TEST(ObjectProps, AMovedListIsGivenBackOnceByItsLastHolder) {
    ObjectCreateInfo info;
    ASSERT_TRUE(prop_SetText(*info.props.FindOrAdd("Name"), kPropString, "a name longer than sixteen"));
    ObjectCreateInfo moved = std::move(info);
    EXPECT_EQ(info.props.Count(), 0u);
    EXPECT_EQ(info.props.release, nullptr);
    EXPECT_STREQ(moved.props.GetText("Name"), "a name longer than sixteen");
    moved.Clear();
    EXPECT_EQ(moved.props.Count(), 0u);
    EXPECT_EQ(moved.props.entries, nullptr);
    // The destructors find nothing left to give back.
}

}  // namespace

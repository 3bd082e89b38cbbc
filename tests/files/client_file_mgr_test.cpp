// The client's file table: one record per name and kind, names compared
// without regard to letter case, and every record let go of at Term.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "files/file_tables/client_file_mgr.h"

QV_HOLDER(IClientFileMgr, g_pClientFiles, kClientFileMgrName, kClientFileMgrVersion);

namespace {

// Counts release calls per record. The pointer serves as a key and is not followed, so a count can
// still be looked up after the table has let go of the record.
std::map<ClientFileRecord*, int> g_released;

void CountRelease(ClientFileRecord* record) { ++g_released[record]; }

class ClientFileMgrTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Term may call CountRelease for records a test left behind. Clearing the map first would
        // carry those counts into the next test.
        files.Term();
        g_released.clear();
    }
    CClientFileMgr files;
};

TEST_F(ClientFileMgrTest, IsRegisteredUnderItsName) {
    ASSERT_NE(g_pClientFiles, nullptr);
    EXPECT_STREQ(g_pClientFiles->GetClassName(), "CClientFileMgr");
    ClientFileRecord* const record = g_pClientFiles->FindOrAdd("fx\\glow.fx", kClientFileEffect);
    ASSERT_NE(record, nullptr);
    // This object comes from the registry and is not the fixture's, so TearDown does not empty it
    // and the test has to.
    g_pClientFiles->Term();
}

TEST_F(ClientFileMgrTest, OneRecordPerNameAndKind) {
    ClientFileRecord* const first = files.FindOrAdd("Textures\\Wall.dds", kClientFileMaterial);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "Textures\\Wall.dds");
    EXPECT_EQ(first->kind, kClientFileMaterial);
    EXPECT_EQ(first->release, nullptr);
    EXPECT_EQ(first->object, nullptr);
    // Another spelling of the same name finds the existing record, and the name keeps the spelling
    // it was first added with.
    EXPECT_EQ(files.FindOrAdd("textures\\WALL.DDS", kClientFileMaterial), first);

    ClientFileRecord* const other = files.FindOrAdd("textures\\wall.dds", kClientFileEffect);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    // The kind is part of the key: the same name as an effect gets its own record, which makes
    // two.
    EXPECT_EQ(files.GetRecordCount(), 2u);
    EXPECT_EQ(files.FindOrAdd(nullptr, kClientFileMaterial), nullptr);
    EXPECT_EQ(files.GetRecordCount(), 2u);
}

TEST_F(ClientFileMgrTest, NamesSharingABucketKeepTheirOwnRecords) {
    // Two different names that land in one bucket.
    const std::string first = "a0.dds";
    std::string second;
    // Goes through a1.dds, a2.dds and so on until one falls into the bucket of a0.dds. The search
    // uses BucketOf, so it does not depend on how the hash works.
    for (int i = 1; i < 10000 && second.empty(); ++i) {
        const std::string candidate = "a" + std::to_string(i) + ".dds";
        if (CClientFileMgr::BucketOf(candidate.c_str()) == CClientFileMgr::BucketOf(first.c_str())) second = candidate;
    }
    ASSERT_FALSE(second.empty());
    ClientFileRecord* const a = files.FindOrAdd(first.c_str(), 0);
    ClientFileRecord* const b = files.FindOrAdd(second.c_str(), 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(files.GetBucketRecordCount(CClientFileMgr::BucketOf(first.c_str())), 2u);
    // The bucket alone does not identify a record; the lookup has to compare names within it, or
    // both calls would give the same one.
    EXPECT_EQ(files.FindOrAdd(first.c_str(), 0), a);
    EXPECT_EQ(files.FindOrAdd(second.c_str(), 0), b);
}

TEST_F(ClientFileMgrTest, TermCallsEachReleaseOnceAndEmptiesEveryBucket) {
    ClientFileRecord* const sound = files.FindOrAdd("sounds\\step.wav", kClientFileSoundBuffer);
    ClientFileRecord* const anim = files.FindOrAdd("anims\\water.TxAnm00", kClientFileTextureAnim);
    ClientFileRecord* const plain = files.FindOrAdd("mats\\plain.Mat00", kClientFileMaterial);
    ASSERT_TRUE(sound && anim && plain);
    sound->release = CountRelease;
    anim->release = CountRelease;

    files.Term();
    // The plain record has no release function and so is missing from the map, yet it leaves the
    // table like the others.
    EXPECT_EQ(g_released, (std::map<ClientFileRecord*, int>{{sound, 1}, {anim, 1}}));
    for (std::uint32_t bucket = 0; bucket < kClientFileBuckets; ++bucket) {
        ASSERT_EQ(files.GetBucketRecordCount(bucket), 0u) << bucket;
    }
    EXPECT_EQ(files.GetRecordCount(), 0u);
    files.Term();
    // A second Term finds nothing to release, so no further record shows up in the map.
    EXPECT_EQ(g_released.size(), 2u);

    // The table works again, and a name comes back as a new, empty record.
    ClientFileRecord* const again = files.FindOrAdd("sounds\\step.wav", kClientFileSoundBuffer);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->release, nullptr);
    EXPECT_STREQ(again->name, "sounds\\step.wav");
}

TEST_F(ClientFileMgrTest, InitLetsGoOfWhatWasLeft) {
    ClientFileRecord* const left = files.FindOrAdd("x.dds", 0);
    ASSERT_NE(left, nullptr);
    left->release = CountRelease;
    // Init on a table in use first empties it as Term does, release calls included.
    files.Init();
    EXPECT_EQ(g_released[left], 1);
    EXPECT_EQ(files.GetRecordCount(), 0u);
}

}  // namespace

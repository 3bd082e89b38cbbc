// Binding the video module: the messages, the refusal of an incomplete
// module with every entry cleared, and the allocator handed over.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>

#include "render/video/bink_library.h"
#include "support/print_capture.h"
#include "video/support/fake_video_library.h"

namespace {

// Tests compare this with the captured print as a whole, so the trailing newline is part of what
// must match.
constexpr const char* kMissingMessage = "Unable to find Binkw32.dll, video playback disabled.\n";
constexpr const char* kInvalidMessage = "Invalid Binkw32.dll, video playback disabled.\n";

// True only when the ten entries a load requires and the three others are all null. An entry added
// to BinkFunctions has to be added here too, or a stale pointer in it would go unnoticed.
bool AllEntriesClear(const BinkFunctions& f) {
    return !f.open && !f.close && !f.wait && !f.copyToBuffer && !f.doFrame && !f.nextFrame && !f.pause &&
           !f.setVideoOnOff && !f.setSoundOnOff && !f.gotoFrame && !f.setMemory && !f.setSoundSystem &&
           !f.openDirectSound;
}

// The variable stays set after the test, so each test that loads a module from disk sets or clears
// it first.
TEST(BinkLibrary, MissingModuleIsReportedAndLeavesPlaybackOff) {
    ::setenv(kQVVideoModuleEnvVar, "/nonexistent/Binkw32.dll", 1);
    PrintCapture prints;
    BinkLibrary& library = BinkLibrary::Instance();
    EXPECT_FALSE(library.Load());
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(prints.Prints(), std::vector<std::string>{kMissingMessage});
    // Every failed load says so again.
    EXPECT_FALSE(library.Load());
    EXPECT_EQ(prints.Count("Unable to find Binkw32.dll, video playback disabled."), 2u);
}

// The module on disk has nine of the ten required entries, so this shows that pointers already
// found are cleared as well.
TEST(BinkLibrary, ModuleLackingAnEntryIsRefused) {
    ::setenv(kQVVideoModuleEnvVar, QV_TEST_PARTIAL_VIDEO_MODULE, 1);
    PrintCapture prints;
    BinkLibrary& library = BinkLibrary::Instance();
    EXPECT_FALSE(library.Load());
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_TRUE(AllEntriesClear(library.Functions()));
    EXPECT_EQ(prints.Prints(), std::vector<std::string>{kInvalidMessage});
}

TEST(BinkLibrary, EveryRequiredEntryIsNeeded) {
    // BinkSetMemory is not in this list, so the test makes no claim about a module without it.
    const char* const required[] = {kQVVideoOpenName,       kQVVideoCloseName,         kQVVideoWaitName,
                                    kQVVideoCopyToBufferName, kQVVideoDoFrameName,     kQVVideoNextFrameName,
                                    kQVVideoPauseName,      kQVVideoSetVideoOnOffName, kQVVideoSetSoundOnOffName,
                                    kQVVideoGotoName};
    for (const char* const missing : required) {
        // The capture has to exist before the fake, whose constructor runs the load that prints.
        // The fake's destructor unloads at the end of each pass, so the next name starts from an
        // unbound library.
        PrintCapture prints;
        const FakeVideoLibrary fake(missing);
        EXPECT_FALSE(BinkLibrary::Instance().IsLoaded()) << missing;
        EXPECT_TRUE(AllEntriesClear(BinkLibrary::Instance().Functions())) << missing;
        EXPECT_EQ(prints.Prints(), std::vector<std::string>{kInvalidMessage}) << missing;
    }
}

TEST(BinkLibrary, CompleteLibraryLoadsQuietlyOnceWithoutSound) {
    PrintCapture prints;
    const FakeVideoLibrary fake;
    BinkLibrary& library = BinkLibrary::Instance();
    EXPECT_TRUE(library.IsLoaded());
    // No sound functions: nothing is said about sound.
    EXPECT_TRUE(prints.Prints().empty());
    EXPECT_EQ(library.Functions().setSoundSystem, nullptr);
    EXPECT_EQ(fake.Count("SetMemory"), 1u);
    EXPECT_TRUE(library.Load());
    EXPECT_EQ(fake.Count("SetMemory"), 1u) << "a second load of a loaded library does nothing";
}

// The allocator under test is the engine's own, received by the fake through SetMemory during the
// load. A request for SIZE_MAX / 2 bytes, about half the address space, has to come back as null
// and not as an exception.
TEST(BinkLibrary, AllocatorAnswersNullWhenMemoryIsShort) {
    const FakeVideoLibrary fake;
    ASSERT_NE(fake.Alloc(), nullptr);
    void* const block = fake.Alloc()(64);
    EXPECT_NE(block, nullptr);
    fake.Free()(block);
    EXPECT_EQ(fake.Alloc()(SIZE_MAX / 2), nullptr);
}

// Without clearing the variable, a path left by an earlier test would be used.
TEST(BinkLibrary, RealModuleLoadsFromBesideTheProgram) {
    ::unsetenv(kQVVideoModuleEnvVar);
    PrintCapture prints;
    BinkLibrary& library = BinkLibrary::Instance();
    ASSERT_TRUE(library.Load());
    EXPECT_TRUE(prints.Prints().empty());
    EXPECT_NE(library.Functions().setMemory, nullptr);
    EXPECT_EQ(library.Functions().setSoundSystem, nullptr);
    EXPECT_EQ(library.Functions().openDirectSound, nullptr);
    // No fake is in scope to unload the shared instance, so the test does it and leaves the next
    // one an unbound library.
    library.Unload();
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_TRUE(AllEntriesClear(library.Functions()));
}

}  // namespace

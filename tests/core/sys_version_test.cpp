/*
 * Checks that a missing version record is reported without touching the output, and that version
 * text is cut to fit its buffer.
 */
#include "core/os/sys_version.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(EngineVersion, MissingRecordLeavesTheOutputAlone) {
    // Test programs carry no version record.
    EngineVersion version;
    version.major = 7;
    version.minor = 9;
    EXPECT_EQ(sys_GetEngineVersion(&version), 1u);
    EXPECT_EQ(version.major, 7u);
    EXPECT_EQ(version.minor, 9u);
    EXPECT_EQ(sys_GetEngineVersion(nullptr), 1u);
}

TEST(EngineVersion, GetStringIsCutAndAlwaysTerminated) {
    // The size counts the terminator: "12.34" in 4 bytes keeps three characters, "12.", and in 1
    // byte keeps none.
    const struct {
        EngineVersion version;
        std::size_t size;
        const char* text;
    } cases[] = {
        {{1, 2}, 32, "1.2"},
        {{4294967295u, 4294967295u}, 32, "4294967295.4294967295"},
        {{12, 34}, 4, "12."},
        {{12, 34}, 1, ""},
    };
    for (const auto& c : cases) {
        char out[32];
        // With the buffer full of 'x', a missing terminator shows up as extra characters in the
        // comparison.
        std::memset(out, 'x', sizeof out);
        c.version.GetString(out, c.size);
        EXPECT_STREQ(out, c.text);
    }
    char untouched[4] = "abc";
    EngineVersion{1, 2}.GetString(untouched, 0);
    EXPECT_STREQ(untouched, "abc");
    EngineVersion{1, 2}.GetString(nullptr, 32);
}

}  // namespace

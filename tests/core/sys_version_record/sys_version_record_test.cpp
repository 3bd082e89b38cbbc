/*
 * Gives the test program a version record of 3.14 and checks that sys_GetEngineVersion copies it
 * out.
 */
#include <gtest/gtest.h>

#include "core/os/engine_version.h"
#include "core/os/sys_version.h"

// Without extern, a const at namespace scope would be private to this translation unit.
extern const QVVersionRes qv_engine_version = {3u, 14u};

namespace {

TEST(EngineVersionRecord, IsCopied) {
    EngineVersion version;
    ASSERT_EQ(sys_GetEngineVersion(&version), 0u);
    EXPECT_EQ(version.major, 3u);
    EXPECT_EQ(version.minor, 14u);
    char text[32];
    version.GetString(text, sizeof text);
    EXPECT_STREQ(text, "3.14");
}

}  // namespace

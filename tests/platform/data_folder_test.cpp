/*
 * Checks how plat_GetDataFolder picks the data folder from the environment. The fixture's Set
 * changes a variable and remembers what it held before; TearDown puts that back, so no setting
 * leaks into the next test. The override is tried first, then XDG_DATA_HOME with its fallback
 * under HOME.
 */
#include "core/os/data_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvironmentTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    void Set(const std::string& name, const char* value) {
        // Only the first change of a name saves its value. The loop over the cases sets
        // XDG_DATA_HOME five times; saving each time would restore the fourth case instead of the
        // original.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            // nullopt records a variable that was not set, which is not the same as one set to an
            // empty text.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name.c_str(), value, 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(EnvironmentTest, OverrideNamesTheFolderItself) {
    Set(kPlatDataFolderOverride, "/tmp/qv data");
    Set("XDG_DATA_HOME", "/elsewhere");
    std::string folder;
    ASSERT_TRUE(plat_GetDataFolder(&folder));
    EXPECT_EQ(folder, "/tmp/qv data/");
}

TEST_F(EnvironmentTest, FollowsTheXdgDataHome) {
    // An inherited override would win over the two variables tested here.
    Set(kPlatDataFolderOverride, nullptr);
    Set("HOME", "/home/player");
    struct Case {
        const char* xdg;
        const char* folder;
    } const cases[] = {
        {"/data/share", "/data/share/Quenwickworks/Drossvale/"},
        {"/data/share/", "/data/share/Quenwickworks/Drossvale/"},
        {nullptr, "/home/player/.local/share/Quenwickworks/Drossvale/"},
        {"", "/home/player/.local/share/Quenwickworks/Drossvale/"},
        // Relative values are ignored, as the base directory rules say.
        {"relative/share", "/home/player/.local/share/Quenwickworks/Drossvale/"},
    };
    for (const Case& c : cases) {
        Set("XDG_DATA_HOME", c.xdg);
        std::string folder;
        ASSERT_TRUE(plat_GetDataFolder(&folder)) << (c.xdg ? c.xdg : "(unset)");
        EXPECT_EQ(folder, c.folder) << (c.xdg ? c.xdg : "(unset)");
    }
}

}  // namespace

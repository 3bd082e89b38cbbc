// EngineConfigInit: the start-up options, the configuration files handed to
// the client manager, and what its result shows.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/startup/engine_main.h"
#include "startup_fixture.h"

namespace {

using namespace startup_test;

// The option table keeps a c_str() pointer into this string, so it has to live as long as the test
// parameters do.
const std::string kLongDriver = "0123456789012345678901234567890123456789";  // 40 characters

std::string UserFile(const char* name) {
    char path[kConfigPathChars];
    sys_DefaultUserFilePath(name, path, sizeof(path));
    return path;
}

// The arguments leave out the program name, which SetArgs puts in front.
struct OptionCase {
    const char* title;
    std::vector<const char*> args;
    // Empty: the default in the user folder.
    std::string autoexec;
    // An empty display or settings entry stands for the default path, which the test works out
    // when it runs. The autoexec entry is compared literally, since an empty name is a real result
    // there.
    std::string display;
    std::string settings;
    std::string soundDriver;
    std::uint32_t inputEnabled;
};

// GoogleTest finds this overload by the argument's type and prints the title in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.title; }

class ConfigOptions : public StartupTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(ConfigOptions, ReachTheGlobalsAndTheClientManager) {
    const OptionCase& c = GetParam();
    SCOPED_TRACE(c.title);
    SetArgs(c.args);
    sys_ClearClientGlobals();
    // Starts at 1 so that a 0 afterwards can only come from the -noinput option.
    g_ClientGlobals.inputEnabled = 1;

    EXPECT_TRUE(EngineConfigInit(g_ClientGlobals));

    // The order is fixed: autoexec, display, settings. The size is asserted first because the next
    // lines index into the list.
    ASSERT_EQ(recorder_.initFiles.size(), 3u);
    EXPECT_EQ(recorder_.initFiles[0], c.autoexec);
    EXPECT_EQ(recorder_.initFiles[1], c.display.empty() ? UserFile("display.cfg") : c.display);
    EXPECT_EQ(recorder_.initFiles[2], c.settings.empty() ? UserFile("settings.cfg") : c.settings);
    // The process's command line goes down with them.
    std::vector<std::string> words = {"drossvale"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(recorder_.initArgs, words);
    EXPECT_EQ(std::string(g_ClientGlobals.soundDriver), c.soundDriver);
    EXPECT_EQ(g_ClientGlobals.inputEnabled, c.inputEnabled);
    EXPECT_TRUE(window_.MessageBoxes().empty());
}

// The driver name is cut, not rejected: of the 40 characters the first 31 remain, three runs of 0
// to 9 and one more 0. An option in last place has no value to read, so a trailing -config gives
// an empty file name and not the default "autoexec.cfg".
INSTANTIATE_TEST_SUITE_P(
    Startup, ConfigOptions,
    ::testing::Values(
        OptionCase{"defaults", {}, "autoexec.cfg", "", "", "", 1},
        OptionCase{"named files", {"-config", "my.cfg", "-display", "d.cfg", "-settings", "s.cfg"}, "my.cfg",
                   "d.cfg", "s.cfg", "", 1},
        OptionCase{"a sound driver", {"+sounddll", "SndDrv.dll"}, "autoexec.cfg", "", "", "SndDrv.dll", 1},
        OptionCase{"a 40-character sound driver keeps 31", {"+sounddll", kLongDriver.c_str()}, "autoexec.cfg", "",
                   "", kLongDriver.substr(0, 31), 1},
        OptionCase{"+sounddll last gives an empty name", {"-config", "a.cfg", "+sounddll"}, "a.cfg", "", "", "", 1},
        OptionCase{"noinput last still counts", {"+sounddll", "x.dll", "-noinput"}, "autoexec.cfg", "", "", "x.dll",
                   0},
        OptionCase{"option names ignore case", {"-NoInput", "-CONFIG", "c.cfg"}, "c.cfg", "", "", "", 0},
        OptionCase{"a trailing config option is present and empty", {"-config"}, "", "", "", "", 1}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(StartupTest, DefaultFilesLieInTheUserFolder) {
    const std::string display = UserFile("display.cfg");
    // "display.cfg" has 11 characters. Without this assertion a shorter path would make the
    // unsigned subtraction on the next line wrap around and substr throw.
    ASSERT_GT(display.size(), std::string("display.cfg").size());
    EXPECT_EQ(display.substr(display.size() - 11), "display.cfg");
    EXPECT_NE(display.find("data"), std::string::npos);  // QV_DATA_DIR of the fixture
}

struct ResultCase {
    const char* title;
    QVResult initResult;
    bool errorPending;
    bool initialised;
    const char* box;  // null: none
};

void PrintTo(const ResultCase& c, std::ostream* out) { *out << c.title; }

// Runs the same initialisation with a scripted client manager result, with or without a quit text
// already pending, and compares the return value and the message box.
class ConfigResults : public StartupTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ConfigResults, ShowTheRightText) {
    const ResultCase& c = GetParam();
    SCOPED_TRACE(c.title);
    sys_ClearClientGlobals();
    recorder_.initResult = c.initResult;
    // The text has to be pending before initialisation runs, because it decides whether an unknown
    // failure shows its own box. TearDown resets it for the next test.
    if (c.errorPending) sys_Quit(u"The game module could not be loaded.");

    EXPECT_EQ(EngineConfigInit(g_ClientGlobals), c.initialised);
    if (!c.box) {
        EXPECT_TRUE(window_.MessageBoxes().empty());
        return;
    }
    ASSERT_EQ(window_.MessageBoxes().size(), 1u);
    const auto& box = window_.MessageBoxes()[0];
    EXPECT_EQ(box.text, c.box);
    EXPECT_EQ(box.caption, "Error");
    // No main window exists at this point, so the box has no owner.
    EXPECT_EQ(box.owner, 0u);
}

// A pending text suppresses the box only for the unknown error. Missing game resources show their
// own text either way, as the second and third cases show.
INSTANTIATE_TEST_SUITE_P(
    Startup, ConfigResults,
    ::testing::Values(
        ResultCase{"success", QV_OK, false, true, nullptr},
        ResultCase{"no game resources", QV_CANTLOADGAMERESOURCES, false, false,
                   "Failed to initialize client - unable to load game resources."},
        ResultCase{"no game resources, text pending", QV_CANTLOADGAMERESOURCES, true, false,
                   "Failed to initialize client - unable to load game resources."},
        ResultCase{"another failure", QV_MISSINGSHELLDLL, false, false,
                   "Failed to initialize client - unknown error."},
        ResultCase{"another failure, text pending: shown at shutdown instead", QV_MISSINGSHELLDLL, true, false,
                   nullptr}),
    [](const ::testing::TestParamInfo<ResultCase>& info) { return "Case" + std::to_string(info.index); });

}  // namespace

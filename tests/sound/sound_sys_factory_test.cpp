// The sound-driver factory and GetSoundSys, with the fake driver modules:
// where modules are looked for, what each failure shows, which driver is
// handed out again, and what happens around a driver that is released.
#include <unistd.h>
#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/startup/client_globals.h"
#include "core/startup/main_window.h"
#include "fake_driver/recording_sound_sys.h"
#include "platform/window/fake_window.h"
#include "sound/driver/sound_sys_access.h"
#include "sound/driver/sound_sys_factory.h"
#include "support/disk_bytes.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Copies built driver modules into a temporary "program" or "work" folder, asks the factory or
// GetSoundSys for a driver, and judges the outcome by the returned pointer, the message boxes and
// the calls the driver recorded. The working folder is "work" during the fixture's tests, so the
// two places a module can be found stay apart. The fixture puts its window backend and factory
// into the process globals and takes them out again in TearDown. The last tests use no modules:
// their factory hands out a driver it holds itself.
constexpr const char* kCaption = "IQVSoundSys error ...";
constexpr const char* kFake = "FakeSndDrv.dll";

// The path comes from the running executable and not from the working folder, which SetUp moves
// into the temporary tree.
std::string BuiltModule(const char* name) {
    std::error_code error;
    return (fs::read_symlink("/proc/self/exe", error).parent_path() / name).string();
}

// The cast is unchecked, so pass only drivers that really are a CRecordingSoundSys, such as those
// made from kFake.
CRecordingSoundSys* Fake(IQVSoundSys* driver) { return static_cast<CRecordingSoundSys*>(driver); }

class SoundSysFactoryTest : public ::testing::Test {
protected:
    // The driver name is emptied because GetSoundSys reads it from the process globals; with an
    // empty name it asks for the default driver.
    void SetUp() override {
        ASSERT_TRUE(temp_.Valid());
        temp_.MakeFolder("program");
        temp_.MakeFolder("work");
        ASSERT_EQ(::chdir(temp_.Disk("work").c_str()), 0);
        sys_SetWindowBackend(&window_);
        g_ClientGlobals.soundDriver[0] = '\0';
        before_ = SetSoundSysFactory(&factory_);
    }
    // GetSoundSys drops its remembered driver while the test's factory is still installed. The
    // globals must let go of factory_ and window_ here, since both members are destroyed right
    // after. Moving to "/" leaves the temporary folder before temp_ goes.
    void TearDown() override {
        ForgetSoundSys();
        SetSoundSysFactory(before_);
        sys_SetWindowBackend(nullptr);
        ASSERT_EQ(::chdir("/"), 0);
    }

    // A built module copied into "program" or "work" under a name.
    void Install(const char* module, const char* folder, const char* as) {
        // Overwriting lets a test install a second module under a name already in use.
        fs::copy_file(BuiltModule(module), temp_.Disk(std::string(folder) + "/" + as),
                      fs::copy_options::overwrite_existing);
    }
    void Name(const char* module) {
        // snprintf cuts a long name to the size of the global field and still ends it with a null.
        std::snprintf(g_ClientGlobals.soundDriver, sizeof g_ClientGlobals.soundDriver, "%s", module);
    }
    // Gives each box as "caption|text", so one string comparison covers both. It doesn't clear the
    // list: a second call gives the earlier boxes again. A box with an owner window fails the
    // test, but the collecting goes on.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> shown;
        for (const auto& box : window_.MessageBoxes()) {
            EXPECT_EQ(box.owner, 0u);
            shown.push_back(box.caption + "|" + box.text);
        }
        return shown;
    }

    TempFolder temp_;
    FakeWindowBackend window_;
    // Built from temp_, which must therefore be declared first. Only the path is needed here;
    // SetUp makes the folder.
    CSoundSysFactory factory_{temp_.Disk("program").c_str()};
    // The factory that was installed before the test, put back by TearDown.
    ISoundSysFactory* before_ = nullptr;
};

struct FailureCase {
    const char* name;
    // Read only when installAs is set, which is why the cases that install nothing can leave it
    // empty.
    const char* module;     // a built module, or "garbage" or "cut" for a damaged file
    const char* installAs;  // its name in "program" (null: nothing installed)
    const char* request;    // null asks for the default
    // The text without the caption, which the test puts in front.
    std::string text;
};

// GoogleTest finds this by its name and argument types and prints the case name in place of the
// raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }


std::string Terminates(const std::string& text) { return text + "\nExecution may terminate..."; }

class SoundSysFactoryFailures : public SoundSysFactoryTest, public ::testing::WithParamInterface<FailureCase> {};

// Comparing the whole list of boxes also checks that a failure shows exactly one.
TEST_P(SoundSysFactoryFailures, ShowTheirTextAndGiveNull) {
    const FailureCase& c = GetParam();
    if (c.installAs) {
        const std::string path = temp_.Disk(std::string("program/") + c.installAs);
        // The std::string makes this compare characters; two plain const char pointers would be
        // compared by address.
        if (std::string(c.module) == "garbage") {
            temp_.WriteFile(std::string("program/") + c.installAs, "not a module at all");
        } else if (std::string(c.module) == "cut") {
            auto bytes = test_bytes::ReadDisk(BuiltModule(kFake));
            // Its headers whole, its segments cut off.
            bytes.resize(4096);
            test_bytes::WriteDisk(path, bytes);
        } else {
            Install(c.module, "program", c.installAs);
        }
    }
    EXPECT_EQ(factory_.MakeSoundSys(c.request), nullptr);
    EXPECT_EQ(Boxes(), std::vector<std::string>{std::string(kCaption) + "|" + c.text});
}

// The cases follow a load from step to step: no file, a file that can't be loaded, no SoundSysMake
// in it, no object from it, and an object whose Init refuses. The lambda at the end turns the case
// name into the test name, so names must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Loader, SoundSysFactoryFailures,
    ::testing::Values(
        FailureCase{"NoDefaultModuleAnywhere", "", nullptr, nullptr,
                    Terminates("Could not find suitable .SND sound driver.")},
        FailureCase{"NamedModuleMissing", "", nullptr, "Missing.dll",
                    Terminates("Failed to load sound driver 'Missing.dll'.")},
        FailureCase{"GarbageModuleFile", "garbage", "Bad.dll", "Bad.dll",
                    Terminates("Failed to load sound driver 'Bad.dll'.")},
        FailureCase{"CutModuleFile", "cut", "Cut.dll", "Cut.dll", Terminates("Failed to load sound driver 'Cut.dll'.")},
        FailureCase{"NoSoundSysMake", "NoMakeSnd.dll", "NoMakeSnd.dll", "NoMakeSnd.dll",
                    Terminates("Failed to find func 'SoundSysMake' for sound driver 'NoMakeSnd.dll'.")},
        FailureCase{"NullObject", "NullObjectSnd.dll", "NullObjectSnd.dll", "NullObjectSnd.dll",
                    Terminates("Failed to instantiate sound driver 'NullObjectSnd.dll'.")},
        FailureCase{"InitRefused", "InitFailsSnd.dll", "InitFailsSnd.dll", "InitFailsSnd.dll",
                    Terminates("Failed to initialize sound driver 'InitFailsSnd.dll'.")}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// Takes a length because a driver list has nulls inside it, where a plain C string would end.
std::string List(const char* buffer, std::size_t length) { return std::string(buffer, length); }

TEST_F(SoundSysFactoryTest, DefaultModuleIsFoundBesideTheProgramBeforeTheWorkingFolder) {
    Install(kFake, "program", kQVSoundSysModuleName);
    Install("NullDescSnd.dll", "work", kQVSoundSysModuleName);
    const fs::path working = fs::current_path();
    char buffer[64] = {};
    ASSERT_TRUE(factory_.GetDriverList(buffer, sizeof buffer));
    // 35 is 10 letters and a null for the file, 22 letters and a null for the description, and one
    // more null that ends the list. The description also tells which module was read, as the one
    // in "work" has a null description.
    EXPECT_EQ(List(buffer, 35), std::string("SndDrv.dll\0Recording sound driver\0\0", 35));
    EXPECT_EQ(fs::current_path(), working);
}

// The loader thread opens files relative to the working folder: looking for
// the module must never move it, not even for a moment.
TEST_F(SoundSysFactoryTest, WorkingFolderStaysWhileTheModuleIsLookedAt) {
    Install("FolderDescSnd.dll", "program", kQVSoundSysModuleName);
    char buffer[4200] = {};
    ASSERT_TRUE(factory_.GetDriverList(buffer, sizeof buffer));
    // The description starts one past the null of the file name. For this module it must be equal
    // to the working folder.
    EXPECT_EQ(fs::path(buffer + std::strlen(buffer) + 1), fs::current_path());
}

TEST_F(SoundSysFactoryTest, DefaultModuleInTheWorkingFolderWithANullDescriptionListsEmpty) {
    Install("NullDescSnd.dll", "work", kQVSoundSysModuleName);
    char buffer[64];
    // Filled with 'x' so that the nulls compared below can only come from the factory.
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    ASSERT_TRUE(factory_.GetDriverList(buffer, sizeof buffer));
    // 13 is the file name with its null (11), the null of an empty description and the null that
    // ends the list.
    EXPECT_EQ(List(buffer, 13), std::string("SndDrv.dll\0\0\0", 13));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SoundSysFactoryTest, DriverListFitsTheBufferItIsGiven) {
    Install(kFake, "program", kQVSoundSysModuleName);
    struct Fit {
        std::uint32_t length;
        bool ok;
        std::string list;
    };
    // 13 is the least that works: the name with its null, an empty description and the end.
    // Anything shorter is refused, as a file name is never cut. A description is cut to fit: 20
    // leaves 20 - 11 - 2 = 7 letters, "Recordi". From 35 on the list is whole and more room
    // changes nothing.
    const Fit fits[] = {
        {0, false, ""},
        {1, false, ""},
        {12, false, ""},
        {13, true, std::string("SndDrv.dll\0\0\0", 13)},
        {20, true, std::string("SndDrv.dll\0Recordi\0\0", 20)},
        {35, true, std::string("SndDrv.dll\0Recording sound driver\0\0", 35)},
        {100, true, std::string("SndDrv.dll\0Recording sound driver\0\0", 35)},
    };
    for (const Fit& fit : fits) {
        // The 8 bytes beyond the length given to the factory must still be 'x' afterwards.
        std::vector<char> buffer(fit.length + 8, 'x');
        EXPECT_EQ(factory_.GetDriverList(buffer.data(), fit.length), fit.ok) << fit.length;
        if (fit.ok) {
            EXPECT_EQ(List(buffer.data(), fit.list.size()), fit.list) << fit.length;
        }
        // Nothing is written past the length.
        for (std::size_t i = fit.length; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 'x') << fit.length;
    }
    EXPECT_FALSE(factory_.GetDriverList(nullptr, 100));
}

TEST_F(SoundSysFactoryTest, EnumDriversWalksThePairs) {
    // With no module in either folder there is nothing to walk, and the call gives false.
    EXPECT_FALSE(factory_.EnumDrivers([](const char*, const char*, void*) { return true; }, nullptr));
    Install(kFake, "program", kQVSoundSysModuleName);
    EXPECT_FALSE(factory_.EnumDrivers(nullptr, nullptr));
    std::vector<std::string> seen;
    // The callback returns false and the walk still counts as a success. The user pointer carries
    // the vector, as the lambda captures nothing.
    ASSERT_TRUE(factory_.EnumDrivers(
        [](const char* file, const char* description, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(std::string(file) + "=" + description);
            return false;
        },
        &seen));
    EXPECT_EQ(seen, std::vector<std::string>{"SndDrv.dll=Recording sound driver"});
}

TEST_F(SoundSysFactoryTest, OneNameInTwoLetterCasesIsOneDriver) {
    Install(kFake, "program", kFake);
    IQVSoundSys* const first = factory_.MakeSoundSys("FakeSndDrv.dll");
    ASSERT_NE(first, nullptr);
    // The file exists under the first spelling only. The same pointer and a single Init show that
    // the second request loads and initialises nothing.
    EXPECT_EQ(factory_.MakeSoundSys("FAKESNDDRV.dll"), first);
    EXPECT_EQ(Fake(first)->CountOf("Init"), 1u);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(SoundSysFactoryTest, DefaultDriverIsMadeOnce) {
    Install(kFake, "program", kQVSoundSysModuleName);
    IQVSoundSys* const first = factory_.MakeSoundSys(nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(factory_.MakeSoundSys(nullptr), first);
    // The default driver is also found by its module name, whatever the case of the letters.
    EXPECT_EQ(factory_.MakeSoundSys("sndDrv.DLL"), first);
}

TEST_F(SoundSysFactoryTest, NamedDriverWhoseSecondInitFailsGivesTheDefault) {
    Install(kFake, "program", kQVSoundSysModuleName);
    Install("FailingInitSnd.dll", "program", "FailingInitSnd.dll");
    Name("FailingInitSnd.dll");
    // The first Init, by the factory, succeeds; the second, by GetSoundSys, fails, and GetSoundSys
    // turns to the default without a message box.
    IQVSoundSys* const driver = GetSoundSys(false);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver, factory_.MakeSoundSys(kQVSoundSysModuleName));
    EXPECT_EQ(GetSoundSys(false), driver);
    EXPECT_TRUE(Boxes().empty());
}

// The failed driver was released: the next start must not get it back.
TEST_F(SoundSysFactoryTest, NamedDriverWhoseSecondInitFailsStaysGoneAcrossARestart) {
    Install(kFake, "program", kQVSoundSysModuleName);
    Install("FailingInitSnd.dll", "program", "FailingInitSnd.dll");
    Name("FailingInitSnd.dll");
    IQVSoundSys* const driver = GetSoundSys(false);
    ASSERT_NE(driver, nullptr);
    // The name of the failing module stays set, so each round asks for it again and has to end at
    // the same default driver.
    for (int restart = 0; restart < 3; ++restart) {
        driver->Shutdown();
        ForgetSoundSys();
        ASSERT_EQ(GetSoundSys(false), driver);
        EXPECT_EQ(driver->Startup(), 0);
    }
}

TEST_F(SoundSysFactoryTest, RestartGetsTheSameNamedDriverAndInitsItAgain) {
    Install(kFake, "program", kFake);
    Name(kFake);
    IQVSoundSys* const driver = GetSoundSys(false);
    ASSERT_NE(driver, nullptr);
    // Once by the factory, once more by GetSoundSys.
    EXPECT_EQ(Fake(driver)->CountOf("Init"), 2u);
    EXPECT_EQ(driver->Startup(), 0);
    driver->Shutdown();
    // Forgetting drops only what GetSoundSys remembers. The factory still has the driver, so its
    // count of Init calls goes on from 2 to 3: GetSoundSys calls Init again, the factory doesn't.
    ForgetSoundSys();
    EXPECT_EQ(GetSoundSys(false), driver);
    EXPECT_EQ(Fake(driver)->CountOf("Init"), 3u);
}

TEST_F(SoundSysFactoryTest, RestartGetsTheSameDefaultDriver) {
    Install(kFake, "program", kQVSoundSysModuleName);
    IQVSoundSys* const driver = GetSoundSys(false);
    ASSERT_NE(driver, nullptr);
    driver->Shutdown();
    ForgetSoundSys();
    EXPECT_EQ(GetSoundSys(false), driver);
    // Unlike a named driver, the default gets no second Init from GetSoundSys, neither at first
    // nor after a restart.
    EXPECT_EQ(Fake(driver)->CountOf("Init"), 1u);
}

// A released driver must not come out of the factory again.
TEST_F(SoundSysFactoryTest, ReleasedDriverIsNeverHandedOutAgain) {
    Install(kFake, "program", kQVSoundSysModuleName);
    IQVSoundSys* const first = GetSoundSys(false);
    ASSERT_NE(first, nullptr);
    bool released = false;
    // The driver writes to this local flag when it is released, so the flag has to outlive it.
    Fake(first)->WatchRelease(&released);
    EXPECT_EQ(GetSoundSys(true), nullptr);
    EXPECT_TRUE(released);
    // The new pointer isn't compared with the old one, as a new object may get the same address.
    // The Init count tells them apart.
    IQVSoundSys* const next = GetSoundSys(false);
    ASSERT_NE(next, nullptr);
    // A new object, initialised once.
    EXPECT_EQ(Fake(next)->CountOf("Init"), 1u);
    EXPECT_EQ(next->Startup(), 0);
}

TEST_F(SoundSysFactoryTest, NoDriverAnywhereGivesNull) {
    EXPECT_EQ(GetSoundSys(false), nullptr);
    EXPECT_EQ(Boxes().size(), 1u);
    // With no factory installed at all, the answer is null as well. TearDown puts the earlier
    // factory back.
    SetSoundSysFactory(nullptr);
    EXPECT_EQ(GetSoundSys(false), nullptr);
}

// The in-process seam: a factory of the test's own hands out the recording driver.
class InProcessFactory final : public ISoundSysFactory {
public:
    bool GetDriverList(char*, std::uint32_t) override { return false; }
    IQVSoundSys* MakeSoundSys(const char* moduleName) override {
        // Requests are kept in order, with a null name written as "(default)" so that it can be
        // compared as text.
        asked.push_back(moduleName ? moduleName : "(default)");
        return &driver;
    }
    void ForgetDriver(IQVSoundSys*) override {}
    std::vector<std::string> asked;
    // Held by value, so GetSoundSys must forget it before the factory goes out of scope.
    CRecordingSoundSys driver;
};

TEST(GetSoundSysSeam, NamedDriverFromAFactoryOfTheTestsOwnIsInitialisedAgain) {
    InProcessFactory factory;
    ISoundSysFactory* const before = SetSoundSysFactory(&factory);
    std::snprintf(g_ClientGlobals.soundDriver, sizeof g_ClientGlobals.soundDriver, "%s", "Mine.dll");
    EXPECT_EQ(GetSoundSys(false), &factory.driver);
    EXPECT_EQ(factory.asked, std::vector<std::string>{"Mine.dll"});
    // This factory never calls Init itself, so the one call recorded is the one GetSoundSys makes
    // for a named driver.
    EXPECT_EQ(factory.driver.Calls(), std::vector<std::string>{"Init()"});
    // A second Init would now fail. The default request below still gives the driver, because no
    // Init is made for it.
    factory.driver.script.failInitAtCall = 2;
    ForgetSoundSys();
    g_ClientGlobals.soundDriver[0] = '\0';
    EXPECT_EQ(GetSoundSys(false), &factory.driver);
    EXPECT_EQ(factory.asked, (std::vector<std::string>{"Mine.dll", "(default)"}));
    // Must come before the end of the test, as the remembered driver lives on this stack frame.
    ForgetSoundSys();
    SetSoundSysFactory(before);
}

TEST(GetSoundSysSeam, TheProcesssFactoryExists) { EXPECT_NE(GetSoundSysFactory(), nullptr); }

}  // namespace

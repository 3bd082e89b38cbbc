// The module layer: loading joins a module's registry once per process,
// freeing gives the library back and deletes the module's own copy, and
// copies taken out of the content live in private folders of their own.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bm_fixtures/bm_fixture.h"
#include "core/modules/bm_module.h"
#include "core/modules/bm_module_copy.h"
#include "core/console/console_print.h"
#include "core/errors/error_report.h"
#include "support/print_capture.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

std::string ModulePath(const char* name) {
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return (exe.parent_path() / name).string();
}

bool Exists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// Each test gets its own temporary folder, which is also where private
// copies go, so that whatever is left behind shows.
class ModuleLayer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.Valid());
        temp_.MakeFolder("tmp");
        ::setenv("TMPDIR", temp_.Disk("tmp").c_str(), 1);
    }
    void TearDown() override { ::unsetenv("TMPDIR"); }

    // A copy of a fixture module in the test's folder.
    std::string CopyOf(const char* module, const std::string& name) const {
        const std::string path = temp_.Disk(name);
        fs::copy_file(ModulePath(module), path, fs::copy_options::overwrite_existing);
        return path;
    }
    std::string Garbage(const std::string& name) const {
        temp_.WriteFile(name, "not a module");
        return temp_.Disk(name);
    }

    TempFolder temp_;
};

TEST_F(ModuleLayer, JoinsTheRegistryOnceAndUnloadsWithTheLastRecord) {
    static IBmFixtureService* service = nullptr;
    CInterfaceHolderFor<IBmFixtureService> holder(kBmFixtureServiceName, 0, &service);
    const std::string path = ModulePath(kBmCountingModule);

    LoadedModule* first = nullptr;
    LoadedModule* second = nullptr;
    ASSERT_TRUE(bm_LoadModule(path.c_str(), false, &first));
    ASSERT_TRUE(bm_LoadModule(path.c_str(), false, &second));
    ASSERT_NE(first, second);
    auto count = reinterpret_cast<BmFixtureCountFn>(bm_GetProcAddress(first, kBmSetMasterCountExport));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count(), 1);
    // The module's registration reached the engine's holder.
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->GetValue(), kBmFixtureServiceValue);

    OsModule instance = nullptr;
    EXPECT_EQ(bm_GetInstanceHandle(first, &instance), QV_OK);
    EXPECT_EQ(instance, first->instance);
    EXPECT_EQ(first->ownsLibrary, 1u);
    EXPECT_STREQ(first->fileToDelete, "");

    bm_FreeModule(first);
    EXPECT_TRUE(os_IsModuleLoaded(path.c_str()));
    EXPECT_NE(service, nullptr);
    bm_FreeModule(second);
    EXPECT_FALSE(os_IsModuleLoaded(path.c_str()));
    EXPECT_EQ(service, nullptr);
    EXPECT_TRUE(Exists(path));
}

// The module's own copy goes with it, also when it does not even load; a
// file that is not the module's own is never touched.
TEST_F(ModuleLayer, DeletesOnlyItsOwnCopyWhenFreedOrRefused) {
    struct Case {
        const char* title;
        bool loadable;
        bool deleteOnFree;
    };
    const Case cases[] = {
        {"own copy, loaded and freed", true, true},
        {"loose file, loaded and freed", true, false},
        {"own copy that does not load", false, true},
        {"loose file that does not load", false, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string name = "module" + std::to_string(index++) + ".dll";
        const std::string path = c.loadable ? CopyOf(kBmCountingModule, name) : Garbage(name);
        LoadedModule* module = reinterpret_cast<LoadedModule*>(&index);  // must stay untouched on failure
        EXPECT_EQ(bm_LoadModule(path.c_str(), c.deleteOnFree, &module), c.loadable);
        if (c.loadable) {
            ASSERT_NE(module, reinterpret_cast<LoadedModule*>(&index));
            EXPECT_STREQ(module->fileToDelete, c.deleteOnFree ? path.c_str() : "");
            EXPECT_TRUE(Exists(path));
            bm_FreeModule(module);
        } else {
            EXPECT_EQ(module, reinterpret_cast<LoadedModule*>(&index));
        }
        EXPECT_EQ(Exists(path), !c.deleteOnFree);
    }
}

TEST_F(ModuleLayer, ARecordOfTheExecutableNeverFreesIt) {
    const std::string path = Garbage("remembered.txt");
    LoadedModule* module = bm_CreateModule(path.c_str(), nullptr);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->instance, os_GetExeModule());
    EXPECT_EQ(module->ownsLibrary, 1u);
    bm_FreeModule(module);
    EXPECT_FALSE(Exists(path));
    // The executable's handle still works.
    EXPECT_NE(os_GetProcAddress(os_GetExeModule(), "malloc"), nullptr);

    LoadedModule* plain = bm_CreateModule(nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->fileToDelete, "");
    EXPECT_EQ(bm_GetProcAddress(plain, "NoSuchExport"), nullptr);
    bm_FreeModule(plain);
    bm_FreeModule(nullptr);
}

TEST_F(ModuleLayer, ANullModuleIsInvalidAndReportedAboveLevelZero) {
    {
        PrintCapture prints;
        for (const std::int32_t level : {0, 1}) {
            SCOPED_TRACE("DebugLevel " + std::to_string(level));
            prints.Clear();
            cv::DebugLevel = level;
            OsModule instance = reinterpret_cast<OsModule>(&instance);
            EXPECT_EQ(bm_GetInstanceHandle(nullptr, &instance), QV_INVALIDPARAMS);
            EXPECT_EQ(instance, reinterpret_cast<OsModule>(&instance));
            const std::vector<std::string> printed = prints.Prints();
            if (level == 0) {
                EXPECT_TRUE(printed.empty());
            } else {
                ASSERT_EQ(printed.size(), 1u);
                EXPECT_EQ(printed[0], "QV ERROR: bm_GetInstanceHandle returned QV_INVALIDPARAMS ( )");
            }
        }
        cv::DebugLevel = 0;
    }
    EXPECT_EQ(bm_GetProcAddress(nullptr, kSetMasterDatabaseExport), nullptr);
}

// Extraction stand-ins: a loose file, or a fresh temporary copy of the
// counting module as the file manager would make it.
std::string g_extractSource;
std::string g_extractFolder;
std::string g_lastExtracted;

bool ExtractLoose(const char*, char* buffer, std::uint32_t size, bool* copied) {
    *copied = false;
    std::snprintf(buffer, size, "%s", g_extractSource.c_str());
    return true;
}

bool ExtractCopy(const char*, char* buffer, std::uint32_t size, bool* copied) {
    g_lastExtracted = g_extractFolder + "/GamXXXXXX.tmp";
    const int fd = ::mkstemps(g_lastExtracted.data(), 4);
    if (fd < 0) return false;
    ::close(fd);
    fs::copy_file(g_extractSource, g_lastExtracted, fs::copy_options::overwrite_existing);
    if (g_lastExtracted.size() >= size) {
        fs::remove(g_lastExtracted);
        return false;
    }
    *copied = true;
    std::snprintf(buffer, size, "%s", g_lastExtracted.c_str());
    return true;
}

bool ExtractNothing(const char*, char*, std::uint32_t, bool*) { return false; }

TEST_F(ModuleLayer, ACopyLivesInAPrivateFolderAsLongAsItsModule) {
    g_extractSource = ModulePath(kBmCountingModule);
    g_extractFolder = temp_.Disk("tmp");
    char path[kModulePathChars];
    bool copied = false;
    ASSERT_TRUE(bm_ExtractModule(ExtractCopy, "GameClient.dll", path, sizeof(path), &copied));
    EXPECT_TRUE(copied);
    // The extracted file moved: only the private folder is left beside it.
    EXPECT_FALSE(Exists(g_lastExtracted));
    const fs::path copy(path);
    EXPECT_EQ(copy.filename(), "GameClient.dll");
    EXPECT_EQ(copy.parent_path().parent_path(), fs::path(temp_.Disk("tmp")));
    EXPECT_EQ(copy.parent_path().filename().string().rfind("qv-module-", 0), 0u);
    struct stat folder;
    ASSERT_EQ(::stat(copy.parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    LoadedModule* module = nullptr;
    ASSERT_TRUE(bm_LoadModule(path, copied, &module));
    auto count = reinterpret_cast<BmFixtureCountFn>(bm_GetProcAddress(module, kBmSetMasterCountExport));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count(), 1);
    bm_FreeModule(module);
    EXPECT_TRUE(FolderEntries(temp_.Disk("tmp")).empty());
}

TEST_F(ModuleLayer, EveryFailedCopyLeavesNothingBehind) {
    g_extractSource = Garbage("not-a-module.dll");
    g_extractFolder = temp_.Disk("tmp");
    char path[kModulePathChars] = "x";
    bool copied = true;

    EXPECT_FALSE(bm_ExtractModule(ExtractNothing, "GameClient.dll", path, sizeof(path), &copied));
    EXPECT_FALSE(copied);
    EXPECT_STREQ(path, "");

    // A name that could not be a file of the private folder.
    EXPECT_FALSE(bm_ExtractModule(ExtractCopy, "..", path, sizeof(path), &copied));
    EXPECT_TRUE(FolderEntries(temp_.Disk("tmp")).empty());
    // A private path that would not fit the caller's buffer.
    char small[16];
    EXPECT_FALSE(bm_ExtractModule(ExtractCopy, "GameClient.dll", small, sizeof(small), &copied));
    EXPECT_TRUE(FolderEntries(temp_.Disk("tmp")).empty());

    // Copied, but not loadable: the load takes the copy and its folder along.
    ASSERT_TRUE(bm_ExtractModule(ExtractCopy, "GameClient.dll", path, sizeof(path), &copied));
    LoadedModule* module = nullptr;
    EXPECT_FALSE(bm_LoadModule(path, copied, &module));
    EXPECT_EQ(module, nullptr);
    EXPECT_TRUE(FolderEntries(temp_.Disk("tmp")).empty());
}

// However the temporary folder is spelt, the private folder is known again
// when its copy goes.
TEST_F(ModuleLayer, AnOddlySpeltTemporaryFolderStillEmptiesAgain) {
    ::setenv("TMPDIR", (temp_.Disk("tmp") + "/./").c_str(), 1);
    g_extractSource = ModulePath(kBmCountingModule);
    g_extractFolder = temp_.Disk("tmp");
    char path[kModulePathChars];
    bool copied = false;
    ASSERT_TRUE(bm_ExtractModule(ExtractCopy, "GameClient.dll", path, sizeof(path), &copied));
    EXPECT_EQ(FolderEntries(temp_.Disk("tmp")).size(), 1u);
    EXPECT_TRUE(bm_DeleteModuleFile(path));
    EXPECT_TRUE(FolderEntries(temp_.Disk("tmp")).empty());
}

TEST_F(ModuleLayer, ALooseModuleIsUsedInPlace) {
    g_extractSource = CopyOf(kBmCountingModule, "GameClient.dll");
    char path[kModulePathChars];
    bool copied = true;
    ASSERT_TRUE(bm_ExtractModule(ExtractLoose, "GameClient.dll", path, sizeof(path), &copied));
    EXPECT_FALSE(copied);
    EXPECT_EQ(std::string(path), g_extractSource);
    LoadedModule* module = nullptr;
    ASSERT_TRUE(bm_LoadModule(path, copied, &module));
    bm_FreeModule(module);
    EXPECT_TRUE(Exists(g_extractSource));
    EXPECT_TRUE(FolderEntries(temp_.Disk("tmp")).empty());
}

// An extraction on another file system than the private folder's is copied
// across, and the extracted file still goes.
TEST_F(ModuleLayer, ACopyMovesAcrossFileSystems) {
    struct stat shm;
    struct stat tmp;
    if (::stat("/dev/shm", &shm) != 0 || ::access("/dev/shm", W_OK) != 0 ||
        ::stat(temp_.Disk("tmp").c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev) {
        GTEST_SKIP() << "no second writable file system";
    }
    g_extractSource = ModulePath(kBmCountingModule);
    g_extractFolder = "/dev/shm";
    char path[kModulePathChars];
    bool copied = false;
    ASSERT_TRUE(bm_ExtractModule(ExtractCopy, "GameServer.dll", path, sizeof(path), &copied));
    EXPECT_FALSE(Exists(g_lastExtracted));
    EXPECT_EQ(fs::file_size(path), fs::file_size(g_extractSource));
    EXPECT_TRUE(bm_DeleteModuleFile(path));
    EXPECT_TRUE(FolderEntries(temp_.Disk("tmp")).empty());
}

TEST(ModuleCopy, OnlyPrivateFoldersAreRemovedWithTheirFile) {
    TempFolder temp;
    temp.MakeFolder("qv-module-lookalike");
    temp.WriteFile("qv-module-lookalike/GameClient.dll", "x");
    EXPECT_TRUE(bm_DeleteModuleFile(temp.Disk("qv-module-lookalike/GameClient.dll").c_str()));
    // Not made by the module layer: the folder stays.
    EXPECT_TRUE(Exists(temp.Disk("qv-module-lookalike")));
    EXPECT_TRUE(bm_DeleteModuleFile(temp.Disk("missing.dll").c_str()));
    EXPECT_FALSE(bm_DeleteModuleFile(""));
    EXPECT_TRUE(bm_IsExecutableFileSystem(temp.Disk()));
    EXPECT_FALSE(bm_IsExecutableFileSystem(temp.Disk("missing")));
}

}  // namespace

// Joining real modules to the engine's registry: merge, unload, reload.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "core/registry/interface_database.h"
#include "core/registry/registry_root.h"
#include "registry_fixtures/fixture_interfaces.h"

namespace {

// The value 100 differs from the 200 and 300 of the service module, so a value read through a
// holder tells which side supplied the object.
class CEngineService final : public IFixtureService {
public:
    const char* GetClassName() const override { return "CEngineService"; }
    int GetValue() const override { return 100; }
};

// Modules are built into the folder of the test program.
std::string ModulePath(const char* name) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    // readlink writes no terminating zero, so the string is built from the returned length. On
    // failure "./x" stands in, which still has a slash for the next line to cut at and leaves "."
    // as the folder.
    std::string folder = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string("./x");
    folder.resize(folder.rfind('/'));
    return folder + "/" + name;
}

// dlsym returns null for a name the module does not export, and the cast keeps that null. Fn must
// match the exported signature exactly, because nothing checks it.
template <class Fn>
Fn Entry(void* module, const char* name) {
    return reinterpret_cast<Fn>(dlsym(module, name));
}

class RegistryModule : public ::testing::Test {
protected:
    void* Load(const char* name) {
        // RTLD_NOW makes an unresolved function fail here and not at its first call. RTLD_LOCAL
        // keeps the module's symbols out of later lookups, which matters because both fixture
        // modules export the same names, such as SetMasterDatabase.
        void* module = dlopen(ModulePath(name).c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(module, nullptr) << dlerror();
        return module;
    }
    bool IsLoaded(const char* name) {
        // RTLD_NOLOAD gives a handle only if the module is already in memory. That handle counts
        // as a reference, so it is closed again; otherwise the probe itself would keep the module
        // loaded.
        void* module = dlopen(ModulePath(name).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (module) dlclose(module);
        return module != nullptr;
    }
    void Join(void* module) {
        auto setMaster = Entry<SetMasterDatabaseFn>(module, kSetMasterDatabaseExport);
        ASSERT_NE(setMaster, nullptr);
        EXPECT_EQ(setMaster(ireg_GetDatabase()), ireg_GetDatabase());
    }

    CEngineService engineService_;
    CEngineService engineOnly_;
};

TEST_F(RegistryModule, MergeUnloadAndReload) {
    static IFixtureService* engineHolder = nullptr;
    // The engine's holders are created before any implementation is registered, so the first
    // assertion below also shows that a waiting holder is filled by a later registration.
    CInterfaceHolderFor<IFixtureService> holder(kFixtureServiceName, 0, &engineHolder);
    static IFixtureService* moduleOnlyHolder = nullptr;
    CInterfaceHolderFor<IFixtureService> moduleOnly(kFixtureModuleOnlyName, 0, &moduleOnlyHolder);
    CImplementationRegistration service(&engineService_, kFixtureServiceName, 0);
    CImplementationRegistration engineOnly(&engineOnly_, kFixtureEngineOnlyName, 0);
    ASSERT_EQ(engineHolder, &engineService_);
    ASSERT_EQ(moduleOnlyHolder, nullptr);

    // The second round repeats every check against the same engine database, so a registration
    // left behind by the first unload would show up here.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first load" : "reload");
        void* module = Load(kFixtureServiceModule);
        ASSERT_NE(module, nullptr);
        // Freshly loaded: its statics ran once, into its own database.
        EXPECT_EQ(Entry<FixtureGetCountFn>(module, "FixtureGetLoadCount")(), 1);
        auto getService = Entry<FixtureGetServiceFn>(module, "FixtureGetService");
        auto getEngineOnly = Entry<FixtureGetServiceFn>(module, "FixtureGetEngineOnly");
        auto getDatabase = Entry<FixtureGetDatabaseFn>(module, "FixtureGetDatabase");
        // Before the join the two sides are separate: the module sees its own service with 200 and
        // nothing under the engine-only name, while the engine still holds its own service.
        EXPECT_NE(getDatabase(), ireg_GetDatabase());
        EXPECT_EQ(getService()->GetValue(), kModuleServiceValue);
        EXPECT_EQ(getEngineOnly(), nullptr);
        EXPECT_EQ(engineHolder, &engineService_);

        Join(module);
        // One database: the module's implementation is current for the
        // engine too, and each side reaches what only the other offers.
        EXPECT_EQ(getDatabase(), ireg_GetDatabase());
        ASSERT_NE(engineHolder, nullptr);
        EXPECT_EQ(engineHolder->GetValue(), kModuleServiceValue);
        EXPECT_EQ(getService(), engineHolder);
        EXPECT_EQ(getEngineOnly(), &engineOnly_);
        ASSERT_NE(moduleOnlyHolder, nullptr);
        EXPECT_EQ(moduleOnlyHolder->GetValue(), kModuleOnlyValue);

        // The module writes through this pointer from a static destructor during dlclose, so the
        // variable must still exist at that point.
        int unloaded = 0;
        Entry<FixtureSetUnloadFlagFn>(module, "FixtureSetUnloadFlag")(&unloaded);
        // From here on the entry pointers taken from the module are dangling. The checks below use
        // the engine's side only.
        dlclose(module);
        EXPECT_EQ(unloaded, 1) << "the module's static destructors did not run";
        EXPECT_FALSE(IsLoaded(kFixtureServiceModule)) << "the module stayed in memory";
        // Its registrations left with it.
        EXPECT_EQ(engineHolder, &engineService_);
        EXPECT_EQ(moduleOnlyHolder, nullptr);
        const CInterfaceRecord* record = ireg_GetDatabase()->FindRecord(kFixtureServiceName);
        ASSERT_NE(record, nullptr);
        // While joined, this name had two implementations and two holders, one of each from either
        // side. Only the engine's pair may be left.
        EXPECT_EQ(record->GetImplementationCount(), 1u);
        EXPECT_EQ(record->GetHolderCount(), 1u);
        // The record itself still exists because engineOnly is registered for the whole test; only
        // the module's holder has gone from it.
        EXPECT_EQ(ireg_GetDatabase()->FindRecord(kFixtureEngineOnlyName)->GetHolderCount(), 0u);
    }
}

TEST_F(RegistryModule, SecondSetMasterKeepsTheFirst) {
    void* module = Load(kFixtureCounterModule);
    ASSERT_NE(module, nullptr);
    auto setMaster = Entry<SetMasterDatabaseFn>(module, kSetMasterDatabaseExport);
    auto count = Entry<FixtureGetCountFn>(module, "FixtureGetSetMasterCount");
    auto getDatabase = Entry<FixtureGetDatabaseFn>(module, "FixtureGetDatabase");
    auto getService = Entry<FixtureGetServiceFn>(module, "FixtureGetService");
    CInterfaceDatabase* own = getDatabase();

    // Its own local database is never its master; null is ignored.
    EXPECT_EQ(setMaster(own), own);
    EXPECT_EQ(setMaster(nullptr), nullptr);
    EXPECT_EQ(getDatabase(), own);

    CImplementationRegistration service(&engineService_, kFixtureServiceName, 0);
    // The implementation was registered with the engine alone, so the module's holder can receive
    // it only through this join.
    EXPECT_EQ(setMaster(ireg_GetDatabase()), ireg_GetDatabase());
    EXPECT_EQ(getService(), &engineService_);

    // A second master is refused: the first stays and is returned.
    CInterfaceDatabase* stranger = ireg_CreateDatabase();
    // The return value is the master in force and not the argument, so a caller can tell a refusal
    // by comparing the two.
    EXPECT_EQ(setMaster(stranger), ireg_GetDatabase());
    EXPECT_EQ(getDatabase(), ireg_GetDatabase());
    stranger->Destroy();
    // The four calls passed the module's own database, null, the engine's database and the
    // stranger. The fixture counts before it forwards the call, so ignored and refused calls count
    // as well.
    EXPECT_EQ(count(), 4);

    dlclose(module);
    EXPECT_FALSE(IsLoaded(kFixtureCounterModule));
    const CInterfaceRecord* record = ireg_GetDatabase()->FindRecord(kFixtureServiceName);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetHolderCount(), 0u);
}

// The sets are compared for equality, so an entry point added to a fixture module must be added
// here too, and a symbol that leaks out of the registry code fails the test.
TEST_F(RegistryModule, ModulesExportOnlyTheirEntryPoints) {
    const std::set<std::string> service = {"SetMasterDatabase",    "FixtureGetService", "FixtureGetEngineOnly",
                                           "FixtureGetDatabase",   "FixtureGetLoadCount",
                                           "FixtureSetUnloadFlag"};
    const std::set<std::string> counter = {"SetMasterDatabase", "FixtureGetSetMasterCount", "FixtureGetService",
                                           "FixtureGetDatabase"};
    for (const auto& [name, expected] : {std::pair{kFixtureServiceModule, service}, std::pair{kFixtureCounterModule, counter}}) {
        SCOPED_TRACE(name);
        const std::string command = "nm -D --defined-only '" + ModulePath(name) + "'";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::set<std::string> exported;
        char line[512];
        while (std::fgets(line, sizeof(line), pipe)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            // The symbol is the last word of an nm line: one ending in "T FixtureGetService"
            // yields "FixtureGetService". A line without a space is taken whole.
            const std::size_t space = text.rfind(' ');
            const std::string symbol = space == std::string::npos ? text : text.substr(space + 1);
#ifdef QV_SANITIZED
            // The undefined-behaviour checks of indirect calls add the type
            // records of function types, as weak objects.
            if (symbol.rfind("_ZTI", 0) == 0 || symbol.rfind("_ZTS", 0) == 0) continue;
#endif
            exported.insert(symbol);
        }
        // popen succeeds even if the shell cannot run nm, so a failure of the tool shows up only
        // in this exit status.
        EXPECT_EQ(pclose(pipe), 0);
        EXPECT_EQ(exported, expected);
    }
}

}  // namespace

// The binding rules of one registry database, as a table of scenarios.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/registry/interface_database.h"
#include "core/registry/interface_ptr_array.h"
#include "core/registry/registry_root.h"
#include "registry_fixtures/fixture_interfaces.h"

namespace {

// A stand-alone implementation known by its class name, which is what the registry sorts by and
// what the tests compare. Its value plays no part in binding.
class CNamedService final : public IFixtureService {
public:
    explicit CNamedService(std::string className) : className_(std::move(className)) {}
    const char* GetClassName() const override { return className_.c_str(); }
    int GetValue() const override { return 0; }

private:
    std::string className_;
};

// A holder that is only ever added to the databases of these tests.
class CTestHolder final : public CInterfaceHolder {
public:
    CTestHolder(const char* name, std::uint32_t version) : CInterfaceHolder(name, version) {}
    ~CTestHolder() { ireg_ReleaseModuleRef(); }
    void Clear() override {
        value_ = nullptr;
        ++clears_;
    }
    void Set(IQVInterface* implementation) override { value_ = implementation; }
    IQVInterface* Get() const override { return value_; }
    int clears_ = 0;

private:
    IQVInterface* value_ = nullptr;
};

enum class Op { AddImpl, RemoveImpl, AddHolder, RemoveHolder };

struct Step {
    Op op;
    // The fixture maps this to one object per name, so a removal step reaches the same object that
    // an earlier step added.
    std::string who;  // implementation class name or holder label
    std::string name = "IFixtureService.Default";
    std::uint32_t version = 0;
};

struct Scenario {
    const char* title;
    // The order matters, since the newest registration becomes current and the first one fixes the
    // version of the record.
    std::vector<Step> steps;
    // Holder label -> class name of its implementation ("" for null).
    std::map<std::string, std::string> expected;
};

const std::vector<Scenario>& Scenarios() {
    // Two rows traced: with CGamma, CBeta and CDelta added in turn, CDelta is current, and
    // removing it binds h1 to CBeta, which sorts before CGamma. Where h1 creates the record with
    // version 2, CAlpha at version 0 is passed over and CBeta at version 2 binds.
    static const std::vector<Scenario> scenarios = {
        {"a holder before any implementation is bound at registration",
         {{Op::AddHolder, "h1"}, {Op::AddImpl, "CAlpha"}},
         {{"h1", "CAlpha"}}},
        {"a holder after the implementation is bound at once",
         {{Op::AddImpl, "CAlpha"}, {Op::AddHolder, "h1"}},
         {{"h1", "CAlpha"}}},
        {"the newest registration is current, whatever its class name",
         {{Op::AddHolder, "h1"}, {Op::AddImpl, "CBeta"}, {Op::AddImpl, "CAlpha"}, {Op::AddHolder, "h2"}},
         {{"h1", "CAlpha"}, {"h2", "CAlpha"}}},
        {"removing the current one falls back to the first by class name",
         {{Op::AddHolder, "h1"}, {Op::AddImpl, "CGamma"}, {Op::AddImpl, "CBeta"}, {Op::AddImpl, "CDelta"},
          {Op::RemoveImpl, "CDelta"}},
         {{"h1", "CBeta"}}},
        {"removing one that is not current changes nothing",
         {{Op::AddHolder, "h1"}, {Op::AddImpl, "CAlpha"}, {Op::AddImpl, "CBeta"}, {Op::RemoveImpl, "CAlpha"}},
         {{"h1", "CBeta"}}},
        {"removing the last implementation clears every holder",
         {{Op::AddHolder, "h1"}, {Op::AddHolder, "h2"}, {Op::AddImpl, "CAlpha"}, {Op::RemoveImpl, "CAlpha"}},
         {{"h1", ""}, {"h2", ""}}},
        {"an implementation of another version than the record never binds",
         {{Op::AddHolder, "h1"}, {Op::AddImpl, "CAlpha", "IFixtureService.Default", 1}},
         {{"h1", ""}}},
        {"a holder of another version stays unbound",
         {{Op::AddImpl, "CAlpha"}, {Op::AddHolder, "h1", "IFixtureService.Default", 3}},
         {{"h1", ""}}},
        {"the record keeps the version of its first registration",
         {{Op::AddHolder, "h1", "IFixtureService.Default", 2}, {Op::AddImpl, "CAlpha", "IFixtureService.Default", 0},
          {Op::AddImpl, "CBeta", "IFixtureService.Default", 2}},
         {{"h1", "CBeta"}}},
        {"names are separate and case-sensitive",
         {{Op::AddHolder, "h1", "IFixtureService.Default"}, {Op::AddHolder, "h2", "ifixtureservice.default"},
          {Op::AddImpl, "CAlpha", "IFixtureService.Default"}},
         {{"h1", "CAlpha"}, {"h2", ""}}},
        {"a removed holder is no longer set",
         {{Op::AddHolder, "h1"}, {Op::AddHolder, "h2"}, {Op::RemoveHolder, "h1"}, {Op::AddImpl, "CAlpha"}},
         {{"h1", ""}, {"h2", "CAlpha"}}},
        {"unregistering what is not registered does nothing",
         {{Op::AddHolder, "h1"}, {Op::AddImpl, "CAlpha"}, {Op::RemoveImpl, "CBeta"},
          {Op::RemoveImpl, "CAlpha", "IOther.Default"}},
         {{"h1", "CAlpha"}}},
    };
    return scenarios;
}

struct DatabaseDeleter {
    // A database is given up through its own Destroy(), so the smart pointer must call that
    // instead of delete.
    void operator()(CInterfaceDatabase* database) const { database->Destroy(); }
};
using DatabasePtr = std::unique_ptr<CInterfaceDatabase, DatabaseDeleter>;

// The fixture owns the implementations and holders that the tests hand to a database as plain
// pointers. Each test keeps its databases as locals, so they are gone before these members.
// Members are destroyed in reverse order, holders before the names they were built with, so
// holders_ must stay declared after names_.
class Registry : public ::testing::Test {
protected:
    IQVInterface* Impl(const std::string& className) {
        // The reference is to the map's own slot, which is empty on first use, so filling it here
        // makes later calls return the same object.
        auto& slot = impls_[className];
        if (!slot) slot = std::make_unique<CNamedService>(className);
        return slot.get();
    }
    CTestHolder* Holder(const std::string& label, const Step& step) {
        auto& slot = holders_[label];
        // The name and version of the step count only when the label is first used. A later step
        // with the same label gets the existing holder, whatever name it carries.
        if (!slot) {
            // The holder is built from a bare character pointer. Keeping each string in its own
            // heap object leaves its characters in place when names_ grows, while a short string
            // stored directly in the vector could move.
            names_.push_back(std::make_unique<std::string>(step.name));
            slot = std::make_unique<CTestHolder>(names_.back()->c_str(), step.version);
        }
        return slot.get();
    }

    std::map<std::string, std::unique_ptr<CNamedService>> impls_;
    std::vector<std::unique_ptr<std::string>> names_;
    std::map<std::string, std::unique_ptr<CTestHolder>> holders_;
};

TEST_F(Registry, BindingRules) {
    for (const Scenario& scenario : Scenarios()) {
        SCOPED_TRACE(scenario.title);
        // Labels such as h1 recur in the scenarios, so a kept holder would bring along its old
        // name, version and binding. The implementations can stay, as they hold nothing but their
        // class name.
        holders_.clear();
        // The database is local to the loop body, so it is destroyed after each scenario while the
        // holders it refers to still exist.
        DatabasePtr database(ireg_CreateDatabase());
        for (const Step& step : scenario.steps) {
            switch (step.op) {
                case Op::AddImpl: database->AddImplementation(Impl(step.who), step.name.c_str(), step.version); break;
                // Impl() also makes an object that was never added, which is how the last scenario
                // removes an unregistered CBeta.
                case Op::RemoveImpl: database->RemoveImplementation(Impl(step.who), step.name.c_str()); break;
                case Op::AddHolder: database->AddHolder(Holder(step.who, step)); break;
                case Op::RemoveHolder: database->RemoveHolder(Holder(step.who, step)); break;
            }
        }
        for (const auto& [label, className] : scenario.expected) {
            // The lookup on the next line would insert an empty slot for an unknown label and then
            // call through null, so this check has to stop the test first.
            ASSERT_TRUE(holders_.count(label)) << label;
            const IQVInterface* value = holders_[label]->Get();
            // An unbound holder reads as an empty name, matching the "" in the expected map. Since
            // className is a std::string, the characters are compared and not the pointers.
            EXPECT_EQ(value ? value->GetClassName() : "", className) << label;
        }
        // The database owns only its records: destroying it with content
        // frees them and leaves holders and implementations alone.
    }
}

TEST_F(Registry, EmptyRecordsAreRemoved) {
    DatabasePtr database(ireg_CreateDatabase());
    Step step{Op::AddHolder, "h"};
    database->AddHolder(Holder("h", step));
    database->AddImplementation(Impl("CAlpha"), "IFixtureService.Default", 0);
    EXPECT_FALSE(database->IsEmpty());
    database->RemoveImplementation(Impl("CAlpha"), "IFixtureService.Default");
    // The holder alone keeps the record alive. It goes only when the last holder and the last
    // implementation have both left.
    EXPECT_NE(database->FindRecord("IFixtureService.Default"), nullptr);
    database->RemoveHolder(Holder("h", step));
    EXPECT_EQ(database->FindRecord("IFixtureService.Default"), nullptr);
    EXPECT_TRUE(database->IsEmpty());
}

TEST_F(Registry, ImplementationsStayInClassNameOrder) {
    DatabasePtr database(ireg_CreateDatabase());
    // The order is unsorted on purpose, and the last one added belongs in the middle. CAlpha2
    // sorts right after CAlpha because a name comes before a longer one that begins with it.
    const char* order[] = {"CDelta", "CAlpha", "CGamma", "CBeta", "CAlpha2"};
    for (const char* className : order) database->AddImplementation(Impl(className), "I.Default", 0);
    const CInterfaceRecord* record = database->FindRecord("I.Default");
    ASSERT_NE(record, nullptr);
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < record->GetImplementationCount(); ++i) {
        names.push_back(record->GetImplementation(i)->GetClassName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"CAlpha", "CAlpha2", "CBeta", "CDelta", "CGamma"}));
    // Being current depends on the time of registration and not on the position: CAlpha2 came last
    // but stands second.
    EXPECT_STREQ(record->GetCurrent()->GetClassName(), "CAlpha2");
    for (const char* className : order) database->RemoveImplementation(Impl(className), "I.Default");
    EXPECT_TRUE(database->IsEmpty());
}

TEST_F(Registry, ManyRecordsAreFoundByName) {
    // Enough records for the binary narrowing to run before the scan.
    DatabasePtr database(ireg_CreateDatabase());
    std::vector<std::string> names;
    // 17 and 40 share no factor, so the 40 steps give each number from 0 to 39 once, in scattered
    // order: 0, 17, 34, 11 and so on.
    for (int i = 0; i < 40; ++i) names.push_back("I" + std::to_string((i * 17) % 40) + ".Default");
    for (const std::string& name : names) database->AddImplementation(Impl("CAlpha"), name.c_str(), 0);
    ASSERT_EQ(database->GetRecordCount(), 40u);
    for (std::uint32_t i = 1; i < database->GetRecordCount(); ++i) {
        // The order is by characters and not by number, so I10.Default comes before I2.Default.
        // Making the left side a std::string compares text instead of addresses.
        EXPECT_LT(std::string(database->GetRecord(i - 1)->GetName()), database->GetRecord(i)->GetName());
    }
    for (const std::string& name : names) {
        const CInterfaceRecord* record = database->FindRecord(name.c_str());
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(record->GetName(), name);
    }
    // 40 is one past the largest number made, so this name and the empty one must both miss.
    EXPECT_EQ(database->FindRecord("I40.Default"), nullptr);
    EXPECT_EQ(database->FindRecord(""), nullptr);
    for (const std::string& name : names) database->RemoveImplementation(Impl("CAlpha"), name.c_str());
    EXPECT_TRUE(database->IsEmpty());
}

TEST_F(Registry, MergeMovesHoldersThenImplementations) {
    DatabasePtr master(ireg_CreateDatabase());
    // A plain pointer, because this database is destroyed by hand midway, after its leftovers are
    // checked and before the master is used further.
    CInterfaceDatabase* local = ireg_CreateDatabase();
    // These steps only carry a name and version to Holder(), which reads neither op nor who.
    Step service{Op::AddHolder, "", "IFixtureService.Default"};
    Step other{Op::AddHolder, "", "IOther.Default", 5};
    Step mismatch{Op::AddHolder, "", "IVersioned.Default", 1};
    master->AddHolder(Holder("engine", service));
    master->AddImplementation(Impl("CEngine"), "IFixtureService.Default", 0);
    master->AddImplementation(Impl("CEngineVersioned"), "IVersioned.Default", 0);
    local->AddHolder(Holder("module", service));
    local->AddImplementation(Impl("CModuleB"), "IFixtureService.Default", 0);
    local->AddImplementation(Impl("CModuleA"), "IFixtureService.Default", 0);
    local->AddHolder(Holder("moduleOther", other));
    local->AddHolder(Holder("moduleVersioned", mismatch));
    // Version 1 fits the module's own record but not the master's, which was created with version
    // 0.
    local->AddImplementation(Impl("CModuleVersioned"), "IVersioned.Default", 1);

    master->Merge(local);

    // The module's first implementation by class name is current for all.
    EXPECT_STREQ(holders_["engine"]->Get()->GetClassName(), "CModuleA");
    // The module's holder now belongs to the master's record and follows the same current
    // implementation as the engine's.
    EXPECT_STREQ(holders_["module"]->Get()->GetClassName(), "CModuleA");
    const CInterfaceRecord* record = master->FindRecord("IFixtureService.Default");
    ASSERT_NE(record, nullptr);
    // The three are CEngine, CModuleA and CModuleB, and the two holders are engine and module.
    EXPECT_EQ(record->GetImplementationCount(), 3u);
    EXPECT_EQ(record->GetHolderCount(), 2u);
    // A name only the module had moves with its version.
    ASSERT_NE(master->FindRecord("IOther.Default"), nullptr);
    EXPECT_EQ(master->FindRecord("IOther.Default")->GetVersion(), 5u);
    // Another version never merges: the module's record keeps its content.
    EXPECT_EQ(master->FindRecord("IVersioned.Default")->GetImplementationCount(), 1u);
    EXPECT_EQ(local->FindRecord("IVersioned.Default")->GetImplementationCount(), 1u);
    // Merging moves the content but leaves the emptied record in the local database, so it can
    // still be found here until Destroy().
    EXPECT_EQ(local->FindRecord("IFixtureService.Default")->GetImplementationCount(), 0u);
    local->Destroy();

    // The module going away hands the engine's implementation back.
    master->RemoveImplementation(Impl("CModuleA"), "IFixtureService.Default");
    // CModuleA was current, so its removal falls back to the first class name left, and CEngine
    // sorts before CModuleB.
    EXPECT_STREQ(holders_["engine"]->Get()->GetClassName(), "CEngine");
    master->RemoveImplementation(Impl("CModuleB"), "IFixtureService.Default");
    EXPECT_STREQ(holders_["engine"]->Get()->GetClassName(), "CEngine");
    // The loop also passes moduleVersioned, which never reached the master, and removing a holder
    // that is not registered does nothing.
    for (auto& [label, holder] : holders_) master->RemoveHolder(holder.get());
    master->RemoveImplementation(Impl("CEngine"), "IFixtureService.Default");
    master->RemoveImplementation(Impl("CEngineVersioned"), "IVersioned.Default");
    EXPECT_TRUE(master->IsEmpty());
}

TEST(RegistryRefs, DestroyingADatabaseClearsEveryLink) {
    CInterfaceDatabase* database = ireg_CreateDatabase();
    CInterfaceDatabase* other = ireg_CreateDatabase();
    // References to the same database are linked with each other, so destroying it can reach each
    // of them and set its pointer to null.
    DatabaseRef a, b, c;
    a.PointAt(database);
    b.PointAt(database);
    c.PointAt(database);
    b.PointAt(other);  // leaves the first ring
    database->Destroy();
    EXPECT_EQ(a.database, nullptr);
    EXPECT_EQ(c.database, nullptr);
    // Having moved on, b must be left alone by the first Destroy() and cleared only by that of its
    // new database.
    EXPECT_EQ(b.database, other);
    other->Destroy();
    EXPECT_EQ(b.database, nullptr);
}

TEST(RegistryRoot, CommandLineIsRegisteredBeforeMain) {
    CInterfaceDatabase* database = ireg_GetDatabase();
    ASSERT_NE(database, nullptr);
    // No test adds this record. It has to be there from static initialization, so the test fails
    // if that registration is not linked in or runs too late.
    const CInterfaceRecord* record = database->FindRecord("ICommandLineArgs.Default");
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->GetCurrent(), nullptr);
    EXPECT_STREQ(record->GetCurrent()->GetClassName(), "ICommandLineArgsCommonImp");
    EXPECT_EQ(record->GetVersion(), 0u);
    EXPECT_TRUE(ireg_HasRoot());
    EXPECT_GT(ireg_GetModuleRefCount(), 0);
}

TEST(RegistryRoot, ModuleLevelFunctionsIgnoreNulls) {
    // Taken beforehand so that the check below shows that calls with null neither take nor release
    // a module reference.
    const std::int32_t refs = ireg_GetModuleRefCount();
    ireg_RegisterImplementation(nullptr, "X.Default", 0);
    ireg_RegisterHolder(nullptr);
    ireg_UnregisterImplementation(nullptr, "X.Default");
    ireg_UnregisterHolder(nullptr);
    EXPECT_EQ(ireg_SetMasterDatabase(nullptr), nullptr);
    EXPECT_EQ(ireg_GetModuleRefCount(), refs);
    // The module's own local database is never its master.
    CInterfaceDatabase* local = ireg_GetDatabase();
    // The call hands the local database back but sets no master, so the local one stays in use.
    EXPECT_EQ(ireg_SetMasterDatabase(local), local);
    EXPECT_EQ(ireg_GetMasterDatabase(), nullptr);
    EXPECT_EQ(ireg_GetDatabaseInUse(), local);
}

TEST(RegistryRoot, HoldersAndImplementationsMadeAtRunTime) {
    const std::int32_t refs = ireg_GetModuleRefCount();
    // Starting from a non-null dummy value, which is never dereferenced, proves that creating the
    // holder sets the variable to null when no implementation exists.
    static IFixtureService* variable = reinterpret_cast<IFixtureService*>(1);
    {
        CInterfaceHolderFor<IFixtureService> holder("IRunTime.Default", 0, &variable);
        EXPECT_EQ(variable, nullptr);
        // The live holder accounts for two references and the registration below for one more.
        // Leaving the scopes returns them, so the count ends where it began.
        EXPECT_EQ(ireg_GetModuleRefCount(), refs + 2);
        // The service is declared outside the inner block so that it outlives its registration.
        CNamedService service("CRunTime");
        {
            CImplementationRegistration registration(&service, "IRunTime.Default", 0);
            EXPECT_EQ(variable, &service);
            EXPECT_EQ(ireg_GetModuleRefCount(), refs + 3);
        }
        // The end of the registration removed the only implementation, so the holder's variable is
        // null again although the service still exists.
        EXPECT_EQ(variable, nullptr);
    }
    EXPECT_EQ(ireg_GetModuleRefCount(), refs);
    // With the holder gone as well, nothing keeps the record, so it has left the database.
    EXPECT_EQ(ireg_GetDatabase()->FindRecord("IRunTime.Default"), nullptr);
}

}  // namespace

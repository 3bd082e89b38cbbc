// The lines of the registry listing the engine writes for its registration
// check: one per name, and whether every holder holds the current one.
#include <gtest/gtest.h>

#include <string>

#include "core/registry/interface_database.h"
#include "core/startup/registry_listing.h"
#include "registry_fixtures/fixture_interfaces.h"

namespace {

// The listing shows what GetClassName returns, so the name is a constructor argument and two
// objects of one class can appear as CAlpha and CBeta. Only the pointer is kept: the string must
// outlive the object, which the literals below do.
class CNamed final : public IFixtureService {
public:
    explicit CNamed(const char* className) : className_(className) {}
    const char* GetClassName() const override { return className_; }
    int GetValue() const override { return 0; }

private:
    const char* className_;
};

class CPlainHolder final : public CInterfaceHolder {
public:
    CPlainHolder(const char* name, std::uint32_t version) : CInterfaceHolder(name, version) {}
    ~CPlainHolder() { ireg_ReleaseModuleRef(); }
    void Clear() override { value = nullptr; }
    void Set(IQVInterface* implementation) override { value = implementation; }
    IQVInterface* Get() const override { return value; }
    IQVInterface* value = nullptr;
};

TEST(RegistryListing, OneLinePerNameWithItsImplementationsAndHolders) {
    CInterfaceDatabase* const database = ireg_CreateDatabase();
    CNamed beta("CBeta");
    CNamed alpha("CAlpha");
    CPlainHolder first("IFixture.B", 3);
    CPlainHolder second("IFixture.B", 3);
    CPlainHolder waiting("IFixture.A", 0);
    // Beta goes in first and alpha second, yet CAlpha is expected as the current one: of two
    // registrations under one name, the later wins.
    database->AddImplementation(&beta, "IFixture.B", 3);
    database->AddImplementation(&alpha, "IFixture.B", 3);
    database->AddHolder(&first);
    database->AddHolder(&second);
    database->AddHolder(&waiting);
    // IFixture.A comes first although its holder was added last. It has no implementation, and its
    // holder is null, which counts as agreement and gives "yes".
    EXPECT_EQ(sys_FormatRegistryListing(database),
              "IFixture.A\t0\t-\t-\t1\tyes\n"
              "IFixture.B\t3\tCAlpha\tCAlpha,CBeta\t2\tyes\n");

    // A holder that lost its implementation behind the registry's back.
    second.value = nullptr;
    // One stale holder out of two is enough for "no", while the holder count stays 2.
    EXPECT_EQ(sys_FormatRegistryListing(database),
              "IFixture.A\t0\t-\t-\t1\tyes\n"
              "IFixture.B\t3\tCAlpha\tCAlpha,CBeta\t2\tno\n");
    EXPECT_EQ(sys_FormatRegistryListing(nullptr), "");

    // The database was given addresses of local objects, so they are taken out before it is
    // destroyed.
    database->RemoveHolder(&first);
    database->RemoveHolder(&second);
    database->RemoveHolder(&waiting);
    database->RemoveImplementation(&beta, "IFixture.B");
    database->RemoveImplementation(&alpha, "IFixture.B");
    database->Destroy();
}

}  // namespace

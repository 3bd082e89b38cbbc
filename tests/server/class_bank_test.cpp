// The class bank: one record per class in the module's order, found by exact
// name, in one of the two engine slots of the definitions, with inherited
// construct and destruct functions filled in, and the per-class table of
// "ShowObjectMem".
#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors/error_report.h"
#include "qv_game_object.h"
#include "server/classes/class_mgr.h"
#include "server/manager/server_mgr.h"
#include "server/objects/game_objects.h"
#include "support/print_capture.h"
#include "tests/server/support/server_harness.h"

namespace {

// Class managers over module files loaded in place; a server exists to keep
// the errors.
class ClassBank : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(harness_.CreateServer(), QV_OK); }

    static bool Load(CClassMgr& classes, const char* module) {
        return classes.LoadObjectDLL(ServerHarness::ModulePath(module).c_str(), false);
    }
    static ClassDef* Def(const CClassMgr& classes, const char* name) {
        ClassData* const data = classes.FindClass(name);
        return data ? data->def : nullptr;
    }

    ServerHarness harness_;
};

TEST_F(ClassBank, NoClassesGiveAnEmptyBankAndNoLookups) {
    CClassMgr classes;
    ASSERT_TRUE(Load(classes, test_modules::kNoClasses));
    ASSERT_EQ(classes.BuildBank(), QV_OK);
    EXPECT_EQ(classes.GetBankCount(), 0u);
    for (const char* name : {"Base", "MainWorld", "", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(classes.FindClass(name), nullptr) << (name ? name : "null");
    }
    EXPECT_EQ(classes.GetClassData(nullptr), nullptr);
}

TEST_F(ClassBank, ClassesAreFoundByTheirExactNameInTheModulesOrder) {
    CClassMgr classes;
    ASSERT_TRUE(Load(classes, test_modules::kRecording));
    ASSERT_EQ(classes.BuildBank(), QV_OK);
    ASSERT_EQ(classes.GetBankCount(), classes.GetClassCount());
    for (std::uint32_t i = 0; i < classes.GetBankCount(); ++i) {
        const ClassData& data = classes.GetBank()[i];
        EXPECT_EQ(data.index, i);
        EXPECT_EQ(data.def, classes.GetClasses()[i]);
        EXPECT_EQ(classes.FindClass(data.def->name), &data);
        EXPECT_EQ(data.def->engineSlots[0], &data);
        EXPECT_EQ(classes.GetClassData(data.def), &data);
    }
    // Names that differ only in case are two classes.
    ClassData* const upper = classes.FindClass("Crate");
    ClassData* const lower = classes.FindClass("crate");
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    EXPECT_NE(upper, lower);
    EXPECT_EQ(classes.FindClass("CRATE"), nullptr);
    EXPECT_EQ(classes.FindClass("Crat"), nullptr);
    // A definition of no loaded module.
    struct Stranger final : CGameObject {};
    ClassDef stranger = qv_MakeClassDef<Stranger>("Crate");
    stranger.engineSlots[0] = upper;
    EXPECT_EQ(classes.GetClassData(&stranger), nullptr);
}

TEST_F(ClassBank, AGrandparentsFunctionsReachTheParentAndTheChild) {
    CClassMgr classes;
    ASSERT_TRUE(Load(classes, test_modules::kRecording));
    // The grandchild comes first, before its parent is completed.
    const ClassDef* const grandchild = classes.GetClasses()[0];
    ASSERT_STREQ(grandchild->name, "Grandchild");
    ASSERT_EQ(grandchild->construct, nullptr);
    ASSERT_EQ(grandchild->parent->construct, nullptr);
    ASSERT_EQ(classes.BuildBank(), QV_OK);
    const ClassDef* const base = Def(classes, "Base");
    ASSERT_NE(base->construct, nullptr);
    for (const char* name : {"Grandchild", "Child", "NeverSaved"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Def(classes, name)->construct, base->construct);
        EXPECT_EQ(Def(classes, name)->destruct, base->destruct);
    }
    // A class with functions of its own keeps them.
    EXPECT_NE(Def(classes, "NotFromWorld")->construct, base->construct);
    EXPECT_EQ(Def(classes, "NotFromWorld")->classFlags, kClassFlagNotFromWorld);
    EXPECT_EQ(Def(classes, "NeverSaved")->classFlags, kClassFlagNeverSaved);
}

// A module that stays loaded shares its definitions between managers: each
// has its own slot and its own records.
TEST_F(ClassBank, ASecondManagerOverLoadedDefinitionsUsesSlotOne) {
    CClassMgr first;
    CClassMgr second;
    ASSERT_TRUE(Load(first, test_modules::kRecording));
    ASSERT_TRUE(Load(second, test_modules::kRecording));
    ASSERT_EQ(first.GetClasses(), second.GetClasses());
    ASSERT_EQ(first.BuildBank(), QV_OK);
    ASSERT_EQ(second.BuildBank(), QV_OK);
    EXPECT_EQ(first.GetSlot(), 0u);
    EXPECT_EQ(second.GetSlot(), 1u);
    ClassDef* const base = Def(first, "Base");
    EXPECT_EQ(base->engineSlots[0], first.FindClass("Base"));
    EXPECT_EQ(base->engineSlots[1], second.FindClass("Base"));
    EXPECT_EQ(second.GetClassData(base), second.FindClass("Base"));
    EXPECT_EQ(second.GetBankCount(), second.GetClassCount());
}

// Both slots taken: a bank built in part used to pass as a good one.
TEST_F(ClassBank, AThirdManagerIsRefusedAndLeavesTheOthersAlone) {
    CClassMgr first;
    CClassMgr second;
    CClassMgr third;
    for (CClassMgr* classes : {&first, &second, &third}) ASSERT_TRUE(Load(*classes, test_modules::kRecording));
    ASSERT_EQ(first.BuildBank(), QV_OK);
    ASSERT_EQ(second.BuildBank(), QV_OK);
    PrintCapture prints;
    cv::DebugLevel = 1;
    EXPECT_EQ(third.BuildBank(), QV_ERROR);
    cv::DebugLevel = 0;
    EXPECT_EQ(harness_.Server()->GetLastError(), QV_ERROR);
    EXPECT_TRUE(prints.Contains("QV ERROR: LoadServerBinaries returned QV_ERROR (both engine slots"));
    EXPECT_EQ(third.GetBankCount(), 0u);
    EXPECT_EQ(third.FindClass("Base"), nullptr);
    ClassDef* const base = Def(first, "Base");
    EXPECT_EQ(base->engineSlots[0], first.FindClass("Base"));
    EXPECT_EQ(base->engineSlots[1], second.FindClass("Base"));
}

// Ending a manager gives its slot back while the module stays loaded, so the
// next server builds its whole bank again.
TEST_F(ClassBank, EndingAManagerFreesItsSlotForTheNext) {
    CClassMgr first;
    CClassMgr second;
    ASSERT_TRUE(Load(first, test_modules::kRecording));
    ASSERT_TRUE(Load(second, test_modules::kRecording));
    ASSERT_EQ(first.BuildBank(), QV_OK);
    ASSERT_EQ(second.BuildBank(), QV_OK);
    ClassDef** const definitions = first.GetClasses();
    const std::uint32_t count = first.GetClassCount();
    first.Term();
    for (std::uint32_t i = 0; i < count; ++i) EXPECT_EQ(definitions[i]->engineSlots[0], nullptr);

    CClassMgr third;
    ASSERT_TRUE(Load(third, test_modules::kRecording));
    ASSERT_EQ(third.BuildBank(), QV_OK);
    EXPECT_EQ(third.GetSlot(), 0u);
    EXPECT_EQ(third.GetBankCount(), count);
    EXPECT_NE(third.FindClass("MainWorld"), nullptr);
    third.Term();
    // The slot of the manager still running is its own to the end.
    EXPECT_EQ(definitions[0]->engineSlots[1], &second.GetBank()[0]);
}

std::string Row(const char* name, std::size_t padding, int count, int size, int cached, int memory, int total) {
    std::ostringstream row;
    row << name << std::string(padding, ' ') << '|' << std::setw(7) << count << " |" << std::setw(7) << size << " |"
        << std::setw(7) << cached << " |" << std::setw(7) << memory << " |" << std::setw(9) << total;
    return row.str();
}

TEST_F(ClassBank, ShowObjectMemPrintsTheHeaderAndARowPerClass) {
    CClassMgr classes;
    ASSERT_TRUE(Load(classes, test_modules::kRecording));
    ASSERT_EQ(classes.BuildBank(), QV_OK);
    ClassData* const base = classes.FindClass("Base");
    ClassData* const grandchild = classes.FindClass("Grandchild");
    CGameObject* const kept = sm_AllocGameObject(base);
    sm_FreeGameObject(base, sm_AllocGameObject(base));
    CGameObject* const other = sm_AllocGameObject(base);
    CGameObject* const young = sm_AllocGameObject(grandchild);

    PrintCapture prints;
    classes.ShowObjectMem();
    const std::vector<std::string> lines = prints.Lines();
    ASSERT_EQ(lines.size(), 2u + classes.GetBankCount());
    EXPECT_EQ(lines[0], "Class                             | Count  |  Size  | Cached | Memory | Total Mem");
    EXPECT_EQ(lines[1], "----------------------------------+--------+--------+--------+--------+----------");
    // Rows in bank order: the grandchild, the child, then the base.
    const int grandSize = static_cast<int>(grandchild->def->objectSize);
    const int baseSize = static_cast<int>(base->def->objectSize);
    const auto rounded = [](int size) { return (size + 7) / 8 * 8; };
    EXPECT_EQ(lines[2], Row("Grandchild", 24, 1, grandSize, 1, grandSize, rounded(grandSize)));
    EXPECT_EQ(lines[3], Row("Child", 29, 0, static_cast<int>(classes.FindClass("Child")->def->objectSize), 0, 0, 0));
    // Two made: one in use again after one went back.
    EXPECT_EQ(lines[4], Row("Base", 30, 2, baseSize, 2, 2 * baseSize, 2 * rounded(baseSize)));
    // Names of 34 characters or more are not padded.
    EXPECT_EQ(lines[10].substr(0, 35), "NameOf33Characters_______________ |");
    EXPECT_EQ(lines[11].substr(0, 35), "NameOf34Characters________________|");
    EXPECT_EQ(lines[12].substr(0, 36), "NameOf35Characters_________________|");

    sm_FreeGameObject(base, kept);
    sm_FreeGameObject(base, other);
    sm_FreeGameObject(grandchild, young);
}

}  // namespace

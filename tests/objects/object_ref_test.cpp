/*
 * Checks that object references stay in step with the objects they point at. Setting a reference
 * asks the linker of the object's side for permission and then enters the reference in the
 * object's list, through which the object can cut it later. The helper classes write to one shared
 * log, so the order of calls across references and receivers can be compared as a whole. Linkers
 * and finders are installed globally per side, so the tests remove them when done.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/base/object_ref.h"
#include "objects/base/qv_object.h"
#include "qv_find_obj.h"

namespace {

std::vector<std::string> g_log;

class LoggingReceiver final : public IObjectRefReceiver {
public:
    void OnObjectRemoved(CObjectRef& ref, CQVObject* object) override {
        // Logs both pointers because they differ at this moment: the reference is already null
        // while the removed object is still passed in.
        g_log.push_back("receiver " + std::string(ref.GetObject() ? "set" : "null") + (object ? " object" : " none"));
    }
};

class NamedRef final : public CObjectRef {
public:
    NamedRef(std::string name, IObjectRefReceiver* receiver) : name_(std::move(name)), receiver_(receiver) {}
    void OnRefBroken() override {
        g_log.push_back("broken " + name_);
        // The base version still runs, so the logging adds to the break without replacing it.
        CObjectRef::OnRefBroken();
    }
    IObjectRefReceiver* GetReceiver() override {
        g_log.push_back("receiver? " + name_);
        return receiver_;
    }

private:
    std::string name_;
    IObjectRefReceiver* receiver_;
};

class CountingLinker final : public IObjectRefLinker {
public:
    explicit CountingLinker(QVResult answer) : answer_(answer) {}
    QVResult LinkObjRef(CObjectRef&, CQVObject&) override {
        // Touches neither argument, so the list changes seen in the tests come from the reference
        // itself.
        ++calls;
        return answer_;
    }
    int calls = 0;

private:
    QVResult answer_;
};

class ObjectRefTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        obj_SetRefLinker(false, &clientLinker);
        obj_SetRefLinker(true, &serverLinker);
    }
    void TearDown() override {
        // The linkers are members of the fixture and die with it, so the global pointers must be
        // reset first.
        obj_SetRefLinker(false, nullptr);
        obj_SetRefLinker(true, nullptr);
    }
    CountingLinker clientLinker{QV_OK};
    CountingLinker serverLinker{QV_OK};
};

TEST_F(ObjectRefTest, NotifyRefsRemovedTakesTheLastFirst) {
    LoggingReceiver receiver;
    CQVObject object(OBJTYPE_OBJECT);
    NamedRef first("first", &receiver);
    NamedRef second("second", nullptr);
    first.SetObject(&object);
    second.SetObject(&object);
    object.NotifyRefsRemoved();
    // The reference set last is cut first. The receiver is asked for before the break but called
    // after it, and second has none, so it logs no call.
    EXPECT_EQ(g_log, (std::vector<std::string>{"receiver? second", "broken second", "receiver? first", "broken first",
                                               "receiver null object"}));
    EXPECT_EQ(first.GetObject(), nullptr);
    EXPECT_TRUE(object.references.IsEmpty());
}

TEST_F(ObjectRefTest, TheObjectsOwnSideLinks) {
    CQVObject clientObject(OBJTYPE_OBJECT);
    CQVObject serverObject(OBJTYPE_OBJECT);
    int record = 0;
    // Any non-null server data puts the object on the server side; the contents of record play no
    // part.
    serverObject.SetServerData(&record);
    CObjectRef ref;
    ref.SetObject(&clientObject);
    EXPECT_EQ(clientLinker.calls, 1);
    EXPECT_EQ(serverLinker.calls, 0);
    ref.SetObject(&serverObject);
    EXPECT_EQ(serverLinker.calls, 1);
    EXPECT_EQ(ref.GetObject(), &serverObject);
    // Moving the reference to another object also takes it out of the old one's list.
    EXPECT_TRUE(clientObject.references.IsEmpty());
}

TEST_F(ObjectRefTest, RefusalStoresNullAndNoLinkerLeavesTheRef) {
    CQVObject object(OBJTYPE_OBJECT);
    CQVObject other(OBJTYPE_OBJECT);
    CountingLinker refusing(QV_ERROR);
    CObjectRef ref;
    ref.SetObject(&object);
    obj_SetRefLinker(false, &refusing);
    // The old link is given up even though the new one is refused, so the reference ends at null
    // and not at its former object.
    ref.SetObject(&other);
    EXPECT_EQ(ref.GetObject(), nullptr);
    EXPECT_TRUE(object.references.IsEmpty());
    ref.SetObject(&object);
    obj_SetRefLinker(false, nullptr);
    EXPECT_EQ(ref.GetObject(), nullptr);

    obj_SetRefLinker(false, &clientLinker);
    ref.SetObject(&object);
    obj_SetRefLinker(false, nullptr);
    // With no linker at all the reference keeps its object, unlike after a refusal. Setting null
    // still works, as it needs no permission.
    ref.SetObject(&other);
    EXPECT_EQ(ref.GetObject(), &object);
    ref.SetObject(nullptr);
    EXPECT_EQ(ref.GetObject(), nullptr);
    EXPECT_TRUE(object.references.IsEmpty());
}

TEST_F(ObjectRefTest, ADyingObjectCutsItsRefs) {
    CObjectRef ref;
    {
        CQVObject object(OBJTYPE_OBJECT);
        ref.SetObject(&object);
    }
    EXPECT_EQ(ref.GetObject(), nullptr);
    // Clearing a reference that was already cut must do no harm.
    ref.Clear();
}

QV_HOLDER(IFindObj, g_pFindObj, "IFindObj.Default", 0);
// Has static storage, so the finder below can return it without capturing anything.
CQVObject g_found(OBJTYPE_OBJECT);

TEST(FindObj, AnswersNullUntilASideInstallsItsLookup) {
    ASSERT_NE(g_pFindObj, nullptr);
    EXPECT_STREQ(g_pFindObj->GetClassName(), "CFindObj");
    EXPECT_EQ(g_pFindObj->FindClientObject(3), nullptr);
    obj_SetObjectFinder(true, [](std::uint16_t id) { return id == 3 ? &g_found : nullptr; });
    EXPECT_EQ(g_pFindObj->FindServerObject(3), &g_found);
    EXPECT_EQ(g_pFindObj->FindServerObject(4), nullptr);
    // The finders are separate, so the client side still answers null after the server side got
    // one.
    EXPECT_EQ(g_pFindObj->FindClientObject(3), nullptr);
    obj_SetObjectFinder(true, nullptr);
}

}  // namespace

/*
 * Drives the object manager through creation, destruction, attachment, save indices and shutdown.
 * Objects sit in one list per type, while attachments hang off the parent and name the child by
 * id, so the ids that Make writes decide what the cycle check can find. Tests of error text raise
 * cv::DebugLevel and read the output through a PrintCapture. Class registration and the debug
 * level are global, so each has to be put back before another test runs.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/errors/error_settings.h"
#include "support/print_capture.h"
#include "support/recording_owner.h"

namespace {

class ObjectMgrTest : public ::testing::Test {
protected:
    void SetUp() override { owner.mgr = &mgr; }
    // The level is global, and gtest runs TearDown even after a failed ASSERT, so no raised level
    // leaks into the next test.
    void TearDown() override { cv::DebugLevel = 0; }

    CQVObject* Make(ObjectType type, std::uint16_t id) {
        ObjectCreateInfo info;
        info.objectType = type;
        CQVObject* object = nullptr;
        EXPECT_EQ(om_CreateObject(mgr, &owner, info, &object), QV_OK);
        // Creation takes no id, so it is written afterwards. 0xFFFF stands for an object that has
        // none.
        object->objectId = id;
        return object;
    }
    // Passes null for the result because these callers only need the verdict. Tests that inspect
    // the record call om_CreateAttachment themselves.
    QVResult Attach(CQVObject* parent, std::uint16_t child) {
        return om_CreateAttachment(mgr, parent, child, 0, QVRigidTransform(), nullptr);
    }

    // The owner outlives the manager, as the sides' static owners do.
    RecordingOwner owner;
    // Members are destroyed in reverse order of declaration, so this one has to stay below owner
    // for the manager to go first.
    ObjectMgr mgr;
};

TEST_F(ObjectMgrTest, TypeSevenIsRefusedAndReportedOnlyAboveLevelZero) {
    ObjectCreateInfo info;
    info.objectType = 7;
    std::snprintf(info.fileName, sizeof(info.fileName), "%s", "Props\\crate.ltb");
    for (int level : {0, 1}) {
        cv::DebugLevel = level;
        PrintCapture capture;
        // Starts as a non-null pointer that is never followed, so the null seen after the call
        // must have been written by the refusal itself.
        CQVObject* object = reinterpret_cast<CQVObject*>(&info);
        EXPECT_EQ(om_CreateObject(mgr, &owner, info, &object), QV_INVALIDPARAMS);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(capture.Contains("QV ERROR: om_CreateObject returned QV_INVALIDPARAMS (Props\\crate.ltb)"),
                  level > 0);
    }
}

TEST_F(ObjectMgrTest, AnUnterminatedFileNameIsCut) {
    ObjectCreateInfo info;
    info.objectType = 9;
    // Fills the whole array and leaves no terminating zero, so the report has to limit its own
    // read.
    std::memset(info.fileName, 'a', sizeof(info.fileName));
    cv::DebugLevel = 1;
    PrintCapture capture;
    CQVObject* object = nullptr;
    EXPECT_EQ(om_CreateObject(mgr, &owner, info, &object), QV_INVALIDPARAMS);
    // The parentheses make the length exact: with 128 letters between them the text would not
    // match.
    EXPECT_TRUE(capture.Contains("(" + std::string(127, 'a') + ")"));
}

TEST_F(ObjectMgrTest, CreationInitsAndKeepsOrder) {
    ObjectCreateInfo info;
    info.objectType = OBJTYPE_LIGHT;
    info.flags = 0x10;
    CQVObject* first = nullptr;
    CQVObject* second = nullptr;
    ASSERT_EQ(om_CreateObject(mgr, &owner, info, &first), QV_OK);
    ASSERT_EQ(om_CreateObject(mgr, &owner, info, &second), QV_OK);
    EXPECT_EQ(first->type, OBJTYPE_LIGHT);
    EXPECT_EQ(first->owner, &owner);
    EXPECT_EQ(first->flags, 0x10u);
    // Held by reference, so the later checks see the list as it stands after the destruction.
    const ObjectListLink& list = mgr.typeLists[OBJTYPE_LIGHT];
    // New objects join at the end, which keeps the list in order of creation. Destroying the first
    // then brings the second to the front.
    EXPECT_EQ(list.next->object, first);
    EXPECT_EQ(list.next->next->object, second);
    EXPECT_TRUE(mgr.typeLists[OBJTYPE_OBJECT].IsEmpty());
    EXPECT_EQ(om_DestroyObject(mgr, first), QV_OK);
    EXPECT_EQ(list.next->object, second);
}

TEST_F(ObjectMgrTest, RegisteredClassesBuildTheirType) {
    struct Camera final : CQVObject {
        Camera() : CQVObject(OBJTYPE_CAMERA) {}
        // Lies beyond the base class, so reading 1.5 back later shows that the registered
        // constructor ran.
        float fov = 1.5f;
    };
    // The manager supplies raw storage of the registered size and the callback constructs the
    // object in place, so the size must be that of the derived class.
    om_RegisterObjectClass(OBJTYPE_CAMERA, sizeof(Camera), [](void* block) -> CQVObject* { return ::new (block) Camera; });
    // Made after the registration on purpose: a manager keeps the classes known when it was made,
    // as the fixture's older one shows below.
    ObjectMgr withClass;
    ObjectCreateInfo info;
    info.objectType = OBJTYPE_CAMERA;
    CQVObject* object = nullptr;
    ASSERT_EQ(om_CreateObject(withClass, &owner, info, &object), QV_OK);
    EXPECT_EQ(static_cast<Camera*>(object)->fov, 1.5f);
    // The manager made before the registration keeps building plain objects
    // in its smaller elements.
    CQVObject* plain = nullptr;
    ASSERT_EQ(om_CreateObject(mgr, &owner, info, &plain), QV_OK);
    EXPECT_EQ(plain->type, OBJTYPE_CAMERA);
    EXPECT_EQ(mgr.objectBanks[OBJTYPE_CAMERA]->GetElementSize(), sizeof(CQVObject));
    // Size 0 with no callback returns the type to plain objects for managers made later.
    om_RegisterObjectClass(OBJTYPE_CAMERA, 0, nullptr);
}

TEST_F(ObjectMgrTest, AttachmentsRefuseSelfAndCycles) {
    CQVObject* a = Make(OBJTYPE_OBJECT, 1);
    CQVObject* b = Make(OBJTYPE_OBJECT, 2);
    CQVObject* c = Make(OBJTYPE_OBJECT, 3);
    CQVObject* anonymous = Make(OBJTYPE_OBJECT, 0xFFFF);
    EXPECT_EQ(Attach(nullptr, 1), QV_ERROR);
    EXPECT_EQ(Attach(a, 1), QV_ERROR);
    // Refused even though the parent has no id: 0xFFFF cannot name a child.
    EXPECT_EQ(Attach(anonymous, 0xFFFF), QV_ERROR);
    EXPECT_EQ(anonymous->attachments, nullptr);
    EXPECT_EQ(Attach(a, 2), QV_OK);
    EXPECT_EQ(Attach(b, 3), QV_OK);
    EXPECT_EQ(Attach(c, 1), QV_ERROR);  // 1 -> 2 -> 3 -> 1
    // The shortest loop, 1 -> 2 -> 1, is refused as well.
    EXPECT_EQ(Attach(b, 1), QV_ERROR);
    EXPECT_EQ(c->attachments, nullptr);
    // Object 3 is now reached both directly from 1 and through 2. Only a path leading back to the
    // parent counts as a cycle, not a second path to the same child.
    EXPECT_EQ(Attach(a, 3), QV_OK);  // a diamond is no cycle
    // No child id can lead back to a parent without an id, so this link closes nothing.
    EXPECT_EQ(Attach(anonymous, 1), QV_OK);
}

TEST_F(ObjectMgrTest, AParentWithoutAnIdTakesChildrenAndTheLoopIsRefusedOnceItHasOne) {
    CQVObject* a = Make(OBJTYPE_OBJECT, 0xFFFF);  // not given its id yet
    // The three objects have different types, so following the chain by id must work across the
    // type lists.
    CQVObject* b = Make(OBJTYPE_MODEL, 2);
    CQVObject* c = Make(OBJTYPE_LIGHT, 3);
    EXPECT_EQ(Attach(a, 2), QV_OK);
    EXPECT_EQ(Attach(b, 3), QV_OK);
    // The link to 2 was made before this id existed, yet it must count in the checks that follow.
    a->objectId = 1;
    EXPECT_EQ(Attach(c, 1), QV_ERROR);  // 1 -> 2 -> 3 -> 1
    EXPECT_EQ(Attach(b, 1), QV_ERROR);
    EXPECT_EQ(c->attachments, nullptr);
    EXPECT_EQ(b->attachments->next, nullptr);
}

TEST_F(ObjectMgrTest, EveryLinkThatWouldCloseALongChainIsRefused) {
    constexpr std::uint16_t kLinks = 4096;
    std::vector<CQVObject*> chain;
    // Makes 4097 objects for 4096 links. chain[i] has id i + 1, so the ids run from 1 to 4097.
    for (std::uint16_t id = 1; id <= kLinks + 1; ++id) chain.push_back(Make(OBJTYPE_OBJECT, id));
    // Each link makes the chain one longer at its near end, so every check
    // walks the whole chain below the new child.
    for (std::uint16_t i = kLinks; i-- > 0;) ASSERT_EQ(Attach(chain[i], chain[i + 1]->objectId), QV_OK) << i;
    // Each object below the first tries to take id 1 as its child. The last try, from id 4097,
    // closes a loop only after all 4096 links.
    for (std::uint16_t i = 1; i <= kLinks; ++i) ASSERT_EQ(Attach(chain[i], 1), QV_ERROR) << i;
    EXPECT_EQ(chain.back()->attachments, nullptr);
    // A refused link must leave no record behind, so this object still has just its one child.
    EXPECT_EQ(chain[1]->attachments->next, nullptr);
    // Shortcuts down the chain are no cycle.
    EXPECT_EQ(Attach(chain[0], kLinks + 1), QV_OK);
    // Goes from id 2 to id 2048, which already lies further down the same chain.
    EXPECT_EQ(Attach(chain[1], kLinks / 2), QV_OK);
}

TEST_F(ObjectMgrTest, RemovalTakesTheNewestRecord) {
    CQVObject* parent = Make(OBJTYPE_MODEL, 1);
    CAttachment* older = nullptr;
    CAttachment* newer = nullptr;
    // No object with id 5 is made in this test: a record can be created for a child id alone. The
    // node numbers 10 and 20 tell the two records apart.
    ASSERT_EQ(om_CreateAttachment(mgr, parent, 5, 10, QVRigidTransform({1, 0, 0}, {}), &older), QV_OK);
    ASSERT_EQ(om_CreateAttachment(mgr, parent, 5, 20, QVRigidTransform(), &newer), QV_OK);
    // New records go to the head of the parent's list, so a removal that searches from there meets
    // the newest match first.
    EXPECT_EQ(parent->attachments, newer);
    EXPECT_EQ(older->parentId, 1);
    EXPECT_EQ(older->offset.pos, QVVector(1, 0, 0));
    EXPECT_EQ(mgr.RemoveAttachment(*parent, 5), QV_OK);
    ASSERT_EQ(parent->attachments, older);
    EXPECT_EQ(older->nodeId, 10u);
    EXPECT_EQ(older->next, nullptr);

    cv::DebugLevel = 1;
    PrintCapture capture;
    // Id 6 was never attached. The call reports an error and leaves the remaining record alone.
    EXPECT_EQ(mgr.RemoveAttachment(*parent, 6), QV_ERROR);
    EXPECT_TRUE(capture.Contains("QV ERROR: IQVServer::RemoveAttachment returned QV_ERROR ( )"));
    EXPECT_EQ(parent->attachments, older);
    mgr.RemoveAllAttachments(*parent);
    EXPECT_EQ(parent->attachments, nullptr);
}

// Records handed out count as live until they go back to the bank, by
// either removal or the manager's end.
TEST_F(ObjectMgrTest, AttachmentRecordsAreLiveUntilRemoved) {
    CQVObject* parent = Make(OBJTYPE_OBJECT, 1);
    CAttachment* first = nullptr;
    CAttachment* second = nullptr;
    CAttachment* third = nullptr;
    ASSERT_EQ(om_CreateAttachment(mgr, parent, 5, 0, QVRigidTransform(), &first), QV_OK);
    ASSERT_EQ(om_CreateAttachment(mgr, parent, 6, 0, QVRigidTransform(), &second), QV_OK);
    EXPECT_TRUE(mgr.IsLiveAttachment(first));
    EXPECT_TRUE(mgr.IsLiveAttachment(second));
    EXPECT_FALSE(mgr.IsLiveAttachment(nullptr));
    ASSERT_EQ(mgr.RemoveAttachment(*parent, 5), QV_OK);
    // From here the pointer serves only as a value to ask about; the test must not read through
    // it.
    EXPECT_FALSE(mgr.IsLiveAttachment(first));
    EXPECT_TRUE(mgr.IsLiveAttachment(second));
    mgr.RemoveAllAttachments(*parent);
    // Checked before the next record is made, since the bank may hand the same storage out again.
    EXPECT_FALSE(mgr.IsLiveAttachment(second));
    ASSERT_EQ(om_CreateAttachment(mgr, parent, 7, 0, QVRigidTransform(), &third), QV_OK);
    // The third record is still attached, so the shutdown itself has to end its life.
    mgr.Term();
    EXPECT_FALSE(mgr.IsLiveAttachment(third));
}

TEST_F(ObjectMgrTest, SaveIndicesAndTerm) {
    CQVObject* a = Make(OBJTYPE_OBJECT, 1);
    CQVObject* b = Make(OBJTYPE_CONTAINER, 2);
    // Both values differ from 0xFFFF, so the reset has visible work to do in two type lists.
    a->saveIndex = 4;
    b->saveIndex = 9;
    ASSERT_EQ(Attach(a, 2), QV_OK);
    mgr.ResetSaveIndices();
    EXPECT_EQ(a->saveIndex, 0xFFFF);
    EXPECT_EQ(b->saveIndex, 0xFFFF);
    // Also ends a and b, so neither pointer may be used below.
    mgr.Term();
    for (const ObjectListLink& list : mgr.typeLists) EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(mgr.attachmentBank, nullptr);
    ObjectCreateInfo info;
    std::snprintf(info.fileName, sizeof(info.fileName), "%s", "late.ltb");
    CQVObject* object = nullptr;
    cv::DebugLevel = 1;
    PrintCapture capture;
    // After Term the manager has nothing to allocate from and reports that as lack of memory,
    // until Init makes it usable again.
    EXPECT_EQ(om_CreateObject(mgr, &owner, info, &object), QV_OUTOFMEMORY);
    EXPECT_TRUE(capture.Contains("QV ERROR: ObjectMgr::CreateObject returned QV_OUTOFMEMORY (late.ltb)"));
    EXPECT_EQ(mgr.Init(), QV_OK);
    EXPECT_EQ(om_CreateObject(mgr, &owner, info, &object), QV_OK);
}

TEST_F(ObjectMgrTest, ShowObjectMemText) {
    PrintCapture capture;
    mgr.ShowObjectMem();
    // Comparing all lines at once also fixes the column widths, the order of the types and the
    // absence of a total line. Types without objects still get a row.
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{
                                   "Type         | Count  |  Size  |   Memory ",
                                   "-------------+--------+--------+----------",
                                   "Object       |      0 |      0 |        0",
                                   "Model        |      0 |      0 |        0",
                                   "WorldModel   |      0 |      0 |        0",
                                   "Light        |      0 |      0 |        0",
                                   "Camera       |      0 |      0 |        0",
                                   "Container    |      0 |      0 |        0",
                                   "CustomRender |      0 |      0 |        0",
                               }));
}

}  // namespace

/*
 * Feeds hand-built model files to the model reader and the model database and checks what comes
 * out, including damaged, truncated and oversized input. Most reader tests take a ModelDesc
 * fixture, change it, turn it into bytes with WriteModelFile and load those with ReadBytes;
 * byte-level damage goes in between these two calls. Where a load is refused, IsEmptyModel checks
 * that nothing half-read stays behind. The ModelDBTest cases go through the CModelDB singleton
 * with an opener that answers from an in-memory map, so files are added before the load. The last
 * test checks the offsets CChunkAllocator hands out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/memory/mem.h"
#include "files/streams/streams.h"
#include "objects/base/chunk_allocator.h"
#include "objects/models/model_db.h"
#include "support/model_fixtures.h"
#include "support/print_capture.h"
#include "world/physics/constraint_data.h"
#include "world/physics/physics_shape.h"

namespace {

TEST(ModelRead, ReadsEverySection) {
    CModel model;
    ASSERT_EQ(ReadBytes(model, WriteModelFile(GeometryModel())), QV_OK);
    EXPECT_STREQ(model.name, "test.Model00p");
    ASSERT_EQ(model.nodeCount, 4u);
    // Visit order: root, spine, head, tail.
    EXPECT_STREQ(model.nodes[2]->name, "head");
    EXPECT_EQ(model.nodes[2]->index, 2);
    // Parents are read before their children, so a parent index is smaller than the node's own:
    // the head (2) hangs on the spine (1), the tail (3) on the root (0).
    EXPECT_EQ(model.nodes[2]->parentIndex, 1);
    EXPECT_EQ(model.nodes[3]->parentIndex, 0);
    EXPECT_EQ(model.nodes[2]->flags, 2);
    EXPECT_EQ(model.rootNode->childCount, 2u);
    EXPECT_EQ(model.rootNode->children[1], model.nodes[3]);
    EXPECT_FLOAT_EQ(model.nodes[2]->fromParent.pos.y, 15.0f);
    // The inverse bind pose undoes the height gathered along the whole parent chain, 25, and not
    // just the head's own 15 above the spine.
    EXPECT_FLOAT_EQ(model.nodes[2]->inverseBindPose.pos.y, -25.0f);
    EXPECT_EQ(model.radius, 40.0f);

    ASSERT_EQ(model.animList.Count(), 1u);
    const CModelAnim& walk = *model.animList[0].anim;
    EXPECT_EQ(walk.GetLength(), 500u);
    EXPECT_STREQ(walk.keyframes[1].keyString, "step");
    EXPECT_EQ(walk.interpolationMs, 200);
    EXPECT_FLOAT_EQ(walk.GetKeyTransform(1, 0, model).pos.z, 30.0f);
    EXPECT_NEAR(walk.GetKeyTransform(1, 0, model).rot.w, 1.0f, 1e-4f);

    EXPECT_EQ(model.weightSetCount, 1u);
    EXPECT_EQ(model.weightSets[0].weights[2], 1.0f);
    EXPECT_EQ(model.sockets[0].nodeIndex, 2u);
    EXPECT_STREQ(model.sockets[0].name, "hat");

    ASSERT_EQ(model.physicsNodeCount, 2u);
    EXPECT_EQ(model.physicsNodes[0].collisionGroup, 2u);  // 130 keeps its low 7 bits
    EXPECT_EQ(model.physicsNodes[0].shape->GetType(), kShapeBox);
    EXPECT_EQ(model.physicsNodes[1].parentPhysicsNode, 0);
    // -1 marks a physics node with no parent; 0 is a real index and must not be read as none.
    EXPECT_EQ(model.physicsNodes[0].parentPhysicsNode, -1);
    // The link runs both ways: the physics node names its node in the file, and the reader stores
    // the physics node's index back on that node.
    EXPECT_EQ(model.nodes[2]->physicsNode, 1);
    ASSERT_EQ(model.constraintCount, 1u);
    EXPECT_EQ(model.constraints[0].data->kind, ConstraintKind::kHinge);
    EXPECT_FLOAT_EQ(model.constraints[0].data->pivotA.y, 1.0f);  // engine units x 0.01
    EXPECT_EQ(model.physicsWeightSets[0].flags[0], 1);
    EXPECT_EQ(model.physicsWeightSets[0].values[3], 4.0f);

    ASSERT_EQ(model.pieceCount, 1u);
    EXPECT_EQ(model.pieces[0].GetLODIndexCount(0), 3u);
    EXPECT_EQ(model.pieces[0].GetLODIndices(1)[0], 4u);
    EXPECT_TRUE(model.pieces[0].lods[1].translucent);
    EXPECT_EQ(model.materialSlotCount, 4);
    EXPECT_EQ(model.childModelCount, 1);
}

TEST(ModelRead, AnimationOrderIsSortedByName) {
    ModelDesc desc = BaseModel();
    // One key for four nodes, all default transforms; only the names matter to this test.
    std::vector<std::vector<QVRigidTransform>> poses(1, std::vector<QVRigidTransform>(4));
    for (const char* name : {"Run", "idle", "Attack"}) {
        ModelAnimDesc anim;
        anim.name = name;
        anim.keyframes = {{0, ""}};
        AddStoredAnimation(desc, anim, poses);
    }
    CModel model;
    ASSERT_EQ(ReadBytes(model, WriteModelFile(desc)), QV_OK);
    std::vector<std::string> order;
    // animOrder holds positions in animList, so the list itself keeps file order and only the
    // indices are sorted.
    for (std::uint32_t i = 0; i < model.animOrder.Count(); ++i) order.push_back(model.animList[model.animOrder[i]].anim->name);
    // The order ignores case. A plain byte comparison would put every capital first and give
    // Attack, Run, idle, walk.
    EXPECT_EQ(order, (std::vector<std::string>{"Attack", "idle", "Run", "walk"}));
    std::uint32_t index = 99;
    ASSERT_NE(model.FindAnimByName("RUN", &index), nullptr);
    // The index returned is the place in animList, not in the sorted order: walk comes first from
    // the base model, then Run at 1, although Run is third by name.
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(model.FindAnimByName("swim", &index), nullptr);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One change to a good model and what the reader must make of it. message tells whether the load
// error naming the model has to be printed; the wrong version is refused without it.
struct EdgeCase {
    const char* what;
    void (*change)(ModelDesc&);
    QVResult result;
    bool message;
};

TEST(ModelRead, EdgeCases) {
    // Limits are tested in pairs, the last value accepted and the first refused. For constant
    // channels the high bit is the mark and the low 15 bits are a byte offset: a rotation takes 8
    // bytes, so one at 152 ends at byte 160, the end of the key data, while one at 153 would run a
    // byte past it.
    const EdgeCase cases[] = {
        {"version 33", [](ModelDesc& d) { d.version = 33; }, QV_ERROR, false},
        {"64 pieces", [](ModelDesc& d) { d.pieces.resize(64, d.pieces[0]); }, QV_OK, false},
        {"65 pieces", [](ModelDesc& d) { d.pieces.resize(65, d.pieces[0]); }, QV_ERROR, true},
        {"physics node = node count", [](ModelDesc& d) { d.physicsNodes[1].node = 4; }, QV_ERROR, true},
        {"visibility node = node count", [](ModelDesc& d) { d.physicsVisNode = 4; }, QV_ERROR, true},
        {"constraint on a node without body", [](ModelDesc& d) { d.constraints[0].nodeB = 1; }, QV_ERROR, true},
        {"constraint kind 7", [](ModelDesc& d) { d.constraints[0].kind = 7; }, QV_ERROR, true},
        {"socket on node 4", [](ModelDesc& d) { d.sockets[0].node = 4; }, QV_ERROR, true},
        {"weight count not node count", [](ModelDesc& d) { d.weightSets[0].weights.pop_back(); }, QV_ERROR, true},
        {"binding out of range", [](ModelDesc& d) { d.anims[0].binding = 1; }, QV_ERROR, true},
        {"stored channel past the key data", [](ModelDesc& d) { d.bindings[0].channels[0] = 90; }, QV_ERROR, true},
        {"constant channel past the key data", [](ModelDesc& d) { d.bindings[0].channels[1] = 0x8000 | 153; }, QV_ERROR,
         true},
        {"constant channel at the end", [](ModelDesc& d) { d.bindings[0].channels[1] = 0x8000 | 152; }, QV_OK, false},
        {"unshaped physics node", [](ModelDesc& d) { d.physicsNodes[0].shapeRecord = {99, 0, 0, 0}; }, QV_ERROR, true},
        // Poses, sockets and bodies are placed from these: a value that is
        // no number refuses the file.
        {"bind position of NaN", [](ModelDesc& d) { d.nodes[2].bindPose.pos.y = kNaN; }, QV_ERROR, true},
        {"bind rotation of infinity", [](ModelDesc& d) { d.nodes[0].bindPose.rot.w = kInf; }, QV_ERROR, true},
        {"socket rotation of NaN", [](ModelDesc& d) { d.sockets[0].rotation.x = kNaN; }, QV_ERROR, true},
        {"socket position of infinity", [](ModelDesc& d) { d.sockets[0].pos.z = -kInf; }, QV_ERROR, true},
        {"socket scale of NaN", [](ModelDesc& d) { d.sockets[0].scale = kNaN; }, QV_ERROR, true},
        {"physics-node position of NaN", [](ModelDesc& d) { d.physicsNodes[1].transform.pos.x = kNaN; }, QV_ERROR, true},
        {"physics-node rotation of infinity", [](ModelDesc& d) { d.physicsNodes[0].transform.rot.z = kInf; }, QV_ERROR,
         true},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh description, since the change is made in place and would
        // otherwise carry over into the next case.
        ModelDesc desc = GeometryModel();
        c.change(desc);
        // The capture has to exist before the read, or the message would be printed without being
        // recorded.
        PrintCapture capture;
        CModel model;
        EXPECT_EQ(ReadBytes(model, WriteModelFile(desc)), c.result);
        // This compares both ways: a case that expects no message also fails when one is printed.
        EXPECT_EQ(capture.Contains("Error loading model: test.Model00p"), c.message);
        if (c.result != QV_OK) {
            EXPECT_TRUE(IsEmptyModel(model));
        }
    }
}

// Appends `count` animations of `keys` keyframes at time 0 that pose every
// node in its bind pose.
void AddStillAnimations(ModelDesc& desc, std::uint32_t count, std::uint32_t keys) {
    // Channels come in pairs, position at 2n and rotation at 2n + 1 for node n. 0xFFFF means that
    // nothing is stored and the bind pose applies, so these animations add no key data however
    // many keys they have.
    ModelBindingDesc still;
    still.channels.assign(desc.nodes.size() * 2, 0xFFFF);
    desc.bindings.push_back(still);
    ModelAnimDesc anim;
    anim.name = "still";
    // All the copies share the one binding just appended, so its index has to be taken after the
    // push_back.
    anim.binding = static_cast<std::uint32_t>(desc.bindings.size() - 1);
    anim.keyframes.assign(keys, ModelKeyFrameDesc{});
    desc.anims.insert(desc.anims.end(), count, anim);
}

// Trackers index keys and animations in 16 bits: larger counts would wrap.
TEST(ModelRead, KeyAndAnimationCountsStayWithinSixteenBitIndices) {
    // anims counts only the added animations. The base model brings walk as well, so 65535 added
    // make 65536, whose last index is 65535 and still fits; one more is refused. For keys the
    // limit is one lower, 65535 in a single animation.
    const struct {
        const char* what;
        std::uint32_t anims;
        std::uint32_t keys;
        QVResult result;
    } cases[] = {
        {"65,535 keys", 1, 65535, QV_OK},
        {"65,536 keys", 1, 65536, QV_ERROR},
        {"70,000 keys", 1, 70000, QV_ERROR},
        {"65,536 animations", 65535, 1, QV_OK},
        {"65,537 animations", 65536, 1, QV_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModelDesc desc = BaseModel();
        AddStillAnimations(desc, c.anims, c.keys);
        PrintCapture capture;
        CModel model;
        EXPECT_EQ(ReadBytes(model, WriteModelFile(desc)), c.result);
        if (c.result == QV_OK) {
            // The extra one is the base model's own walk.
            EXPECT_EQ(model.animList.Count(), c.anims + 1);
        } else {
            EXPECT_TRUE(IsEmptyModel(model));
            EXPECT_TRUE(capture.Contains("Error loading model: test.Model00p"));
        }
    }
}

// A model without geometry must load with zero counts and no render data, and the number of
// material slots must be held at its upper limit.
TEST(ModelRead, GeometryZeroAndMaterialSlots) {
    CModel plain;
    ASSERT_EQ(ReadBytes(plain, WriteModelFile(BaseModel())), QV_OK);
    EXPECT_EQ(plain.pieceCount, 0u);
    EXPECT_EQ(plain.physicsNodeCount, 0u);
    EXPECT_EQ(plain.renderData, nullptr);
    EXPECT_EQ(plain.materialSlotCount, 0);

    ModelDesc desc = GeometryModel();
    desc.pieces[0].lods[0].material = 3;
    desc.pieces[0].lods[1].material = 20;
    CModel capped;
    ASSERT_EQ(ReadBytes(capped, WriteModelFile(desc)), QV_OK);
    // Slots are counted from the highest material index, so index 20 would ask for 21. The count
    // stops at 15; had the large index been ignored instead, index 3 would have given 4.
    EXPECT_EQ(capped.materialSlotCount, 15);
}

// The distance picks the last LOD whose switch distance has been reached, then the bias is added
// and the sum is held between 0 and lodCount - 1. At 500 the distance gives LOD 2 and a bias of -1
// makes it 1; at 50 it gives LOD 0 and a bias of -9 leaves it there. Distance 100 already counts
// as reached for LOD 1, 99.9 does not.
TEST(ModelRead, LodChoice) {
    CPieceLOD lods[3];
    lods[1].switchDistance = 100.0f;
    lods[2].switchDistance = 300.0f;
    CModelPiece piece;
    piece.lods = lods;
    piece.lodCount = 3;
    const struct {
        std::int32_t bias;
        float distance;
        std::uint32_t lod;
    } cases[] = {{0, 0.0f, 0}, {0, 99.9f, 0}, {0, 100.0f, 1}, {0, 500.0f, 2}, {-1, 500.0f, 1}, {5, 0.0f, 2}, {-9, 50.0f, 0}};
    for (const auto& c : cases) EXPECT_EQ(piece.GetLODIndex(c.bias, c.distance), c.lod) << c.bias << " " << c.distance;
    // With one LOD the upper bound is 0, so neither bias nor distance can lead past the array.
    piece.lodCount = 1;
    EXPECT_EQ(piece.GetLODIndex(5, 500.0f), 0u);
}

TEST(ModelRead, KeyChannels) {
    ModelDesc desc = BaseModel();
    // A constant rotation 4 bytes into the key data: (0.5, 0, 0, 0.5) x 32767.
    const std::uint8_t constant[8] = {0xFF, 0x3F, 0, 0, 0, 0, 0xFF, 0x3F};
    std::memcpy(&desc.keyData[4], constant, sizeof(constant));
    // Node 1's rotation channel: 0x8000 marks a constant and the low bits give byte offset 4,
    // where the eight bytes were just written. Nodes 2 and 3 then lose one channel each, the
    // rotation and the position.
    desc.bindings[0].channels[2 * 1 + 1] = 0x8004;
    desc.bindings[0].channels[2 * 2 + 1] = 0xFFFF;
    desc.bindings[0].channels[2 * 3] = 0xFFFF;
    CModel model;
    ASSERT_EQ(ReadBytes(model, WriteModelFile(desc)), QV_OK);
    const CModelAnim& anim = *model.animList[0].anim;
    const QVRigidTransform spine = anim.GetKeyTransform(1, 1, model);
    // The bytes FF 3F are 0x3FFF in little-endian order, which is 16383, and the reader divides by
    // 32767. The value is asked for at key 1 to show that a constant holds at a later key too.
    EXPECT_FLOAT_EQ(spine.rot.x, 16383.0f / 32767.0f);
    EXPECT_FLOAT_EQ(spine.rot.w, 16383.0f / 32767.0f);  // not renormalised
    EXPECT_EQ(anim.GetKeyTransform(0, 2, model).rot, model.nodes[2]->fromParent.rot);
    EXPECT_EQ(anim.GetKeyTransform(1, 3, model).pos, model.nodes[3]->fromParent.pos);

    ModelDesc compressed = BaseModel();
    // Animations name bindings and bindings hold offsets into the key data, so the three are
    // cleared together; keeping one would leave references to data that is gone.
    compressed.anims.clear();
    compressed.bindings.clear();
    compressed.keyData.clear();
    ModelAnimDesc packed;
    packed.name = "packed";
    packed.compressedPositions = true;
    packed.keyframes = {{0, ""}};
    std::vector<std::vector<QVRigidTransform>> poses(1, std::vector<QVRigidTransform>(4));
    // These are 96, -128 and 1 steps of 1/64, so the comparison below can ask for exact equality
    // after packing.
    poses[0][1] = At(1.5f, -2.0f, 0.015625f);
    AddStoredAnimation(compressed, packed, poses);
    CModel packedModel;
    ASSERT_EQ(ReadBytes(packedModel, WriteModelFile(compressed)), QV_OK);
    EXPECT_EQ(packedModel.animList[0].anim->GetKeyTransform(0, 1, packedModel).pos, QVVector(1.5f, -2.0f, 0.015625f));
}

// Builds a single chain in which each node is the child of the one before, so the depth equals the
// node count. 256 and 257 stand on the two sides of the limit, and 2000 is far beyond it.
TEST(ModelRead, NodeTreeDepth) {
    for (const std::uint32_t depth : {256u, 257u, 2000u}) {
        SCOPED_TRACE(depth);
        ModelDesc desc;
        for (std::uint32_t n = 0; n < depth; ++n) {
            // The cast comes before the subtraction, so node 0 gets parent -1, the mark of a root.
            desc.nodes.push_back({"n" + std::to_string(n), static_cast<std::int32_t>(n) - 1, 0, At(0, 1, 0)});
        }
        CModel model;
        EXPECT_EQ(ReadBytes(model, WriteModelFile(desc)), depth <= kMaxNodeDepth ? QV_OK : QV_ERROR);
    }
}

// Names in the file are byte offsets into the string table. An offset equal to the table's size is
// already one past the end, and the table must end in a zero byte or its last string would run on
// into the nodes.
TEST(ModelRead, BadStringReferences) {
    std::vector<std::uint8_t> bytes = WriteModelFile(BaseModel());
    const std::uint32_t tableSize = GetHeaderWord(bytes, kHdrStringTable);
    // The string table follows the 21 header words, and the first word after it is the root node's
    // name reference.
    const std::size_t rootName = ModelHeaderWordOffset(21) + tableSize;
    for (const std::uint32_t reference : {tableSize, tableSize + 100, 0xFFFFFFFFu}) {
        std::vector<std::uint8_t> damaged = bytes;
        std::memcpy(&damaged[rootName], &reference, 4);
        CModel model;
        EXPECT_EQ(ReadBytes(model, damaged), QV_ERROR) << reference;
    }
    // The table's last byte is no terminator.
    std::vector<std::uint8_t> unterminated = bytes;
    unterminated[ModelHeaderWordOffset(21) + tableSize - 1] = 'x';
    CModel model;
    EXPECT_EQ(ReadBytes(model, unterminated), QV_ERROR);
}

// Replaces each header word in turn with its neighbours, its value with the top bit flipped, the
// largest value and zero. Many of these may still load, so in general the test only asks for a
// plain result code, and for an empty model when the load fails.
TEST(ModelRead, FlippedCountsFailCleanly) {
    const std::vector<std::uint8_t> bytes = WriteModelFile(GeometryModel());
    for (std::uint32_t word = 0; word < kModelHeaderWords; ++word) {
        const std::uint32_t value = GetHeaderWord(bytes, word);
        for (const std::uint32_t flipped : {value + 1, value - 1, value ^ 0x80000000u, 0xFFFFFFFFu, 0u}) {
            // A word that is already 0 or 0xFFFFFFFF would come out unchanged, and the undamaged
            // file loads.
            if (flipped == value) continue;
            SCOPED_TRACE(testing::Message() << "word " << word << " = " << flipped);
            std::vector<std::uint8_t> damaged = bytes;
            SetHeaderWord(damaged, word, flipped);
            CModel model;
            const QVResult result = ReadBytes(model, damaged);
            EXPECT_TRUE(result == QV_OK || result == QV_ERROR) << result;
            if (result != QV_OK) {
                EXPECT_TRUE(IsEmptyModel(model));
            }
            // Counts that size the sections exactly cannot change and still load.
            if (word == kHdrNodes || word == kHdrPhysicsNodes || word == kHdrStringTable || word == kHdrKeyData) {
                EXPECT_EQ(result, QV_ERROR);
            }
        }
    }
}

// Tries every length from 0 to one byte short of the file. No section may be optional at the end,
// so even the last missing byte has to be noticed.
TEST(ModelRead, EveryTruncationIsRefused) {
    const std::vector<std::uint8_t> bytes = WriteModelFile(GeometryModel());
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        CModel model;
        ASSERT_EQ(ReadBytes(model, cut), QV_ERROR) << length;
        ASSERT_TRUE(IsEmptyModel(model)) << length;
    }
}

TEST(ModelRead, RenderDataGoesToTheRenderersReader) {
    struct Data final : IModelRenderData {
        explicit Data(std::uint32_t s) : size(s) {}
        std::uint32_t GetMemorySize() const override { return size; }
        std::uint32_t size;
    };
    // The reader is a hook shared by the whole program. This one takes a single byte from the
    // stream and keeps it as the reported size, so 42 in the file must come back as 42 from
    // GetMemorySize.
    model_SetRenderDataReader([](IInStream& stream, CModel&) -> QVOwned<IModelRenderData> {
        std::uint8_t byte = 0;
        if (stream.Read(&byte, 1) != QV_OK) return nullptr;
        return qv_MakeOwned<Data>(byte);
    });
    ModelDesc desc = GeometryModel();
    desc.renderData = {42};
    CModel model;
    ASSERT_EQ(ReadBytes(model, WriteModelFile(desc)), QV_OK);
    // Taken out again so that later tests load without it; the data already made stays with the
    // model.
    model_SetRenderDataReader(nullptr);
    ASSERT_NE(model.renderData, nullptr);
    EXPECT_EQ(model.renderData->GetMemorySize(), 42u);
}

// Child models answered from memory.
std::map<std::string, std::vector<std::uint8_t>>& Files() {
    // The opener is a plain function pointer with no room for state, so the map is static. AddFile
    // fills it, OpenFromMemory reads it and TearDown empties it.
    static std::map<std::string, std::vector<std::uint8_t>> files;
    return files;
}

IInStream* OpenFromMemory(const char* name) {
    const auto found = Files().find(name);
    // A null stream is how the opener reports a missing file.
    if (found == Files().end()) return nullptr;
    return CreateMemInStream(found->second.data(), static_cast<std::uint32_t>(found->second.size()), false);
}

class ModelDBTest : public ::testing::Test {
protected:
    void SetUp() override { CModelDB::Instance().SetStreamOpener(&OpenFromMemory); }
    void TearDown() override {
        // The database outlives each test, so its models are dropped here; otherwise the next test
        // would be handed a model loaded under the same name.
        CModelDB::Instance().Shutdown();
        CModelDB::Instance().SetStreamOpener(nullptr);
        Files().clear();
    }
    // The description is taken by value, so the caller's copy keeps its names. It needs at least
    // one animation, because the first one is renamed to tell parent and child apart.
    static void AddFile(const std::string& name, ModelDesc desc, std::vector<std::string> children,
                        const char* animName) {
        desc.childModels = std::move(children);
        desc.anims[0].name = animName;
        Files()[name] = WriteModelFile(desc);
    }
};

TEST_F(ModelDBTest, ChildrenLendTheirAnimations) {
    AddFile("parent", BaseModel(), {"child", "missing"}, "walk");
    AddFile("child", BaseModel(), {}, "jump");
    PrintCapture capture;
    CModel* const parent = CModelDB::Instance().LoadModel("parent");
    ASSERT_NE(parent, nullptr);
    EXPECT_TRUE(capture.Contains("Error: Unable to open up model file 'missing'"));
    // A model counts itself as its first child entry, so this is the parent and child; the missing
    // file is reported but neither counted nor allowed to fail the load.
    EXPECT_EQ(parent->childModelCount, 2);
    EXPECT_NE(parent->FindAnimByName("jump", nullptr), nullptr);
    EXPECT_EQ(parent->ownEntry.next->nodeRemap[2], 2);
    // The map's lookup is case-sensitive and has no CHILD, so a model can only come back because
    // the database matched the name of the loaded child without regard to case.
    CModel* const child = CModelDB::Instance().LoadModel("CHILD");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->refCount, 2u);  // the parent's and ours
    EXPECT_EQ(CModelDB::Instance().LoadModel("Parent"), parent);
    EXPECT_EQ(parent->refCount, 2u);
}

// A model naming itself is skipped with a message, which leaves only its own entry. A and B name
// each other: loading A brings in B once and lends its animation, and the final count of three is
// self, A and B.
TEST_F(ModelDBTest, SelfNamingAndCyclesLoadWithoutRecursion) {
    AddFile("self", BaseModel(), {"self"}, "a");
    AddFile("A", BaseModel(), {"B"}, "a");
    AddFile("B", BaseModel(), {"A"}, "b");
    PrintCapture capture;
    CModel* const self = CModelDB::Instance().LoadModel("self");
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->childModelCount, 1);
    EXPECT_TRUE(capture.Contains("Skipping child model self of self"));
    CModel* const a = CModelDB::Instance().LoadModel("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->childModelCount, 2);
    EXPECT_NE(a->FindAnimByName("b", nullptr), nullptr);
    EXPECT_EQ(CModelDB::Instance().GetModelCount(), 3u);
}

// The parent's own animations and those its children lend share one list
// of 16-bit indices.
TEST_F(ModelDBTest, ChildrenCannotLendPastTheLastAnimationIndex) {
    // The parent has 32767 still animations and walk, 32768 in all. A child with 32767 and jump
    // adds another 32768, exactly 65536, the most that 16-bit indices reach; one more makes the
    // parent's load fail.
    for (const std::uint32_t lent : {32767u, 32768u}) {
        SCOPED_TRACE(lent);
        ModelDesc parent = BaseModel();
        AddStillAnimations(parent, 32767, 1);
        ModelDesc child = BaseModel();
        AddStillAnimations(child, lent, 1);
        AddFile("parent", parent, {"child"}, "walk");
        AddFile("child", child, {}, "jump");
        CModel* const model = CModelDB::Instance().LoadModel("parent");
        if (lent == 32767) {
            ASSERT_NE(model, nullptr);
            EXPECT_EQ(model->animList.Count(), kMaxModelAnims);
        } else {
            EXPECT_EQ(model, nullptr);
        }
        // Both rounds use the same two names, so the second would get the first round's models if
        // they stayed loaded.
        CModelDB::Instance().Shutdown();
    }
}

TEST_F(ModelDBTest, AFailedLoadAddsNothing) {
    std::vector<std::uint8_t> bytes = WriteModelFile(BaseModel());
    // The header now claims nine nodes where the file holds four, so the read fails part way and
    // the database must not keep the model.
    SetHeaderWord(bytes, kHdrNodes, 9);
    Files()["broken"] = bytes;
    EXPECT_EQ(CModelDB::Instance().LoadModel("broken"), nullptr);
    EXPECT_EQ(CModelDB::Instance().GetModelCount(), 0u);
    CModel* const model = CModelDB::Instance().LoadModel("");
    EXPECT_EQ(model, nullptr);
}

TEST(ChunkAllocator, CarvesAlignedAndStopsAtTheEnd) {
    // The alignment makes the expected offsets below hold. They run 0-3 for the bytes, 4-8 for the
    // integer, 8-16 for a pointer, 16-17 for a byte and, after padding, 24-40 for two pointers,
    // which fills the block exactly.
    alignas(8) unsigned char block[40];
    CChunkAllocator carver(block, sizeof(block));
    EXPECT_EQ(carver.AllocBytes(3), block);
    EXPECT_EQ(static_cast<void*>(carver.AllocArray<std::uint32_t>(1)), block + 4);
    EXPECT_EQ(static_cast<void*>(carver.AllocPointers(1)), block + 8);
    EXPECT_EQ(carver.AllocBytes(1), block + 16);
    EXPECT_EQ(static_cast<void*>(carver.AllocPointers(2)), block + 24);
    EXPECT_EQ(carver.AllocBytes(1), nullptr);
    EXPECT_TRUE(carver.Failed());
    CChunkAllocator huge(block, sizeof(block));
    // 2^32 elements of 2^32 bytes multiply to 2^64, which wraps to 0 in 64 bits. The request has
    // to be refused rather than pass as an empty one.
    EXPECT_EQ(huge.Alloc(0x100000000ull, 0x100000000ull, 4), nullptr);
    EXPECT_TRUE(huge.Failed());
    // Without a block the allocator only measures. Five bytes are padded to 8 for the pointer,
    // whose 8 bytes make 16.
    CChunkAllocator measure;
    measure.AllocBytes(5);
    measure.AllocPointers(1);
    EXPECT_EQ(measure.GetUsed(), 16u);
    EXPECT_FALSE(measure.Failed());
}

}  // namespace

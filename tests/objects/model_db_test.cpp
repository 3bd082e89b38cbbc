/*
 * Exercises the shared model database: loading by name, reference counts, borrowed child models,
 * lookups, memory sizes, CSV reports and the asset handler on top. Tests put model files into a
 * map as bytes, and an opener installed in the database serves streams from that map, so LoadModel
 * runs its real reading path without a disk. The database is a single instance shared by the
 * tests, so TearDown shuts it down and resets the opener, the map and the trace setting. A loaded
 * model holds one reference for each load or attachment, and it stays in the database at zero
 * references until FreeUnusedModels or Shutdown removes it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors/error_settings.h"
#include "files/streams/streams.h"
#include "objects/models/model_db.h"
#include "objects/models/model_resource_handler.h"
#include "objects/base/objects_settings.h"
#include "support/anim_fixtures.h"
#include "support/print_capture.h"
#include "support/temp_folder.h"

namespace {

// Reached through a function because the opener receives nothing but a name and has no object to
// carry the map. Keys are compared with exact letter case, unlike names in the database.
std::map<std::string, std::vector<std::uint8_t>>& Files() {
    static std::map<std::string, std::vector<std::uint8_t>> files;
    return files;
}

IInStream* OpenFromMemory(const char* name) {
    const auto found = Files().find(name);
    if (found == Files().end()) return nullptr;
    // The stream is given a pointer into the stored vector, so the entry should not be replaced or
    // erased while a stream on it is open.
    return CreateMemInStream(found->second.data(), static_cast<std::uint32_t>(found->second.size()), false);
}

// Models are answered from memory; every one named here has BaseModel's
// nodes and one animation.
class ModelDatabase : public ::testing::Test {
protected:
    void SetUp() override { db().SetStreamOpener(&OpenFromMemory); }
    void TearDown() override {
        // Shut down first, while the opener and the bytes are still in place. Many tests leave
        // references behind, so this is what clears their models.
        db().Shutdown();
        db().SetStreamOpener(nullptr);
        Files().clear();
        cv::DebugModelRez = 0;
    }
    static CModelDB& db() { return CModelDB::Instance(); }
    // Writes a model file under the given name into the map. Without keys, the base model's first
    // animation is just renamed; with keys, its animation is replaced by one with those keys and
    // still poses.
    static void AddFile(const std::string& name, const std::string& animName = "idle",
                        const std::vector<std::string>& children = {},
                        const std::vector<ModelKeyFrameDesc>& keys = {}) {
        ModelDesc desc = BaseModel();
        desc.childModels = children;
        desc.anims[0].name = animName;
        if (!keys.empty()) {
            // The bindings and key data belong to the old animation, so all three are emptied
            // together before the new one is stored.
            desc.anims.clear();
            desc.bindings.clear();
            desc.keyData.clear();
            AddStoredAnimation(desc, AnimWithKeys(animName, keys), StillPoses(desc, keys.size()));
        }
        Files()[name] = WriteModelFile(desc);
    }
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(ModelDatabase, OneNameInAnyLetterCaseIsOneModel) {
    AddFile("models\\Knight.Model00p");
    cv::DebugModelRez = 1;
    PrintCapture capture;
    CModel* const first = db().LoadModel("models\\Knight.Model00p");
    ASSERT_NE(first, nullptr);
    // The map has no entry under this spelling, so the call can succeed only by finding the loaded
    // model before any file is opened.
    EXPECT_EQ(db().LoadModel("MODELS\\knight.model00p"), first);
    EXPECT_EQ(first->refCount, 2u);
    EXPECT_EQ(db().GetModelCount(), 1u);
    EXPECT_TRUE(capture.Contains("model-rez: model constr ["));
    EXPECT_EQ(db().LoadModel(nullptr), nullptr);
    EXPECT_EQ(db().LoadModel(""), nullptr);
    // Two loads took two references. Both have to go before FreeUnusedModels may release the
    // model, and the pointer must not be used after that.
    first->DropRef();
    first->DropRef();
    db().FreeUnusedModels();
    // The release trace ends with a blank.
    bool traced = false;
    // The trace shows the spelling of the first load, not that of the second.
    for (const std::string& print : capture.Prints()) traced |= print.ends_with("] models\\Knight.Model00p ");
    EXPECT_TRUE(traced);
}

TEST_F(ModelDatabase, FilesThatDoNotOpenOrReadGiveNull) {
    std::vector<std::uint8_t> broken = WriteModelFile(BaseModel());
    // The header now claims nine nodes while the base model has four, so the file opens but cannot
    // be read.
    SetHeaderWord(broken, kHdrNodes, 9);
    Files()["broken"] = broken;
    const std::int32_t level = cv::DebugLevel;
    // The error texts are expected at level 1. The old level is put back before the checks so that
    // it does not leak into other tests.
    cv::DebugLevel = 1;
    PrintCapture capture;
    EXPECT_EQ(db().LoadModel("absent"), nullptr);
    EXPECT_EQ(db().LoadModel("broken"), nullptr);
    cv::DebugLevel = level;
    EXPECT_TRUE(capture.Contains("Error: Unable to open up model file 'absent'"));
    EXPECT_TRUE(capture.Contains("Error loading model broken"));
    // Neither failure may leave a half-built entry behind.
    EXPECT_EQ(db().GetModelCount(), 0u);
}

TEST_F(ModelDatabase, FreeingAParentFreesTheChildrenOnlyItHeld) {
    AddFile("parent", "walk", {"onlyMine", "shared"});
    AddFile("onlyMine", "jump");
    AddFile("shared", "run");
    // Loaded on its own first, so this test holds one reference and the parent's load adds a
    // second.
    CModel* const shared = db().LoadModel("shared");
    CModel* const parent = db().LoadModel("parent");
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(db().GetModelCount(), 3u);
    parent->DropRef();
    // One call has to free two models: the parent goes first, and only then does onlyMine drop to
    // zero. The shared model falls from two references to one and stays.
    EXPECT_TRUE(db().FreeUnusedModels());
    ASSERT_EQ(db().GetModelCount(), 1u);
    EXPECT_EQ(db().GetModel(0), shared);
    EXPECT_EQ(shared->refCount, 1u);
}

TEST_F(ModelDatabase, AtMostEightBorrowedChildrenButForcedOnesWithoutLimit) {
    AddFile("host");
    CModel* const host = db().LoadModel("host");
    for (int i = 0; i < 10; ++i) {
        const std::string name = "child" + std::to_string(i);
        AddFile(name, "anim" + std::to_string(i));
        CModel* const child = db().LoadModel(name.c_str());
        // AddChildModel returns true even for the ninth child, which is over the limit and
        // skipped, so the return value does not say whether anything was attached.
        ASSERT_TRUE(host->AddChildModel(child, i >= 9));  // the tenth is forced
        child->DropRef();
    }
    EXPECT_EQ(host->nonForcedChildCount, 8);
    // The count includes the host itself: 1 + 8 borrowed + 1 forced = 10.
    EXPECT_EQ(host->childModelCount, 1 + 8 + 1);
    EXPECT_EQ(host->FindAnimByName("anim8", nullptr), nullptr);  // the ninth was skipped
    EXPECT_NE(host->FindAnimByName("anim9", nullptr), nullptr);
    // Skipping took no reference, so the test's own DropRef brought this child to zero. It is
    // still found because nothing has freed unused models yet.
    EXPECT_EQ(db().FindLoaded("child8")->refCount, 0u);
}

// Children that name each other and fail after reading their own children:
// each failing name is read once per load, not again below every sibling
// (six of them took minutes).
TEST_F(ModelDatabase, AChildThatFailedIsNotReadAgainWithinOneLoad) {
    // Static, so that the opener below can count without capturing anything; being static it also
    // has to be emptied first.
    static std::map<std::string, int> opens;
    opens.clear();
    std::vector<std::string> children;
    for (int i = 0; i < 6; ++i) children.push_back("c" + std::to_string(i) + ".Model00p");
    for (const std::string& child : children) {
        ModelDesc broken = BaseModel();
        // Each child names all six, itself included, so every one of them leads back to the
        // others.
        broken.childModels = children;
        broken.geometry = true;
        broken.physicsVisNode = 99;  // past the nodes: refused after the children
        Files()[child] = WriteModelFile(broken);
    }
    AddFile("top.Model00p", "idle", children);
    db().SetStreamOpener([](const char* name) -> IInStream* {
        ++opens[name];
        return OpenFromMemory(name);
    });
    CModel* const top = db().LoadModel("top.Model00p");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->childModelCount, 1u) << "only itself";
    for (const std::string& child : children) EXPECT_EQ(opens[child], 1) << child;
    // The model must be unreferenced and freed here, or the next load would return it from the
    // database without opening a file.
    top->DropRef();

    // A later load tries them again.
    db().FreeUnusedModels();
    opens.clear();
    CModel* const again = db().LoadModel("top.Model00p");
    ASSERT_NE(again, nullptr);
    for (const std::string& child : children) EXPECT_EQ(opens[child], 1) << child;
    again->DropRef();
}

TEST_F(ModelDatabase, AnAttachedChildOrTheModelItselfAddsNothing) {
    AddFile("host");
    AddFile("child", "jump");
    CModel* const host = db().LoadModel("host");
    CModel* const child = db().LoadModel("child");
    ASSERT_TRUE(host->AddChildModel(child, false));
    const std::uint32_t anims = host->animList.Count();
    // Already attached counts as success, as does the model itself, but neither adds entries or
    // references. Only null is refused.
    EXPECT_TRUE(host->AddChildModel(child, false));
    EXPECT_TRUE(host->AddChildModel(host, true));
    EXPECT_FALSE(host->AddChildModel(nullptr, true));
    EXPECT_EQ(host->childModelCount, 2);
    EXPECT_EQ(host->animList.Count(), anims);
    // One reference from the load and one from the single attachment.
    EXPECT_EQ(child->refCount, 2u);
}

TEST_F(ModelDatabase, OnlyForcedEntriesOfAChildArePassedOn) {
    AddFile("grandchild", "crawl");
    AddFile("lent", "wave");
    AddFile("child", "jump", {"grandchild"});
    AddFile("host");
    CModel* const child = db().LoadModel("child");
    CModel* const lent = db().LoadModel("lent");
    ASSERT_TRUE(child->AddChildModel(lent, false));  // borrowed without force: not passed on
    CModel* const host = db().LoadModel("host");
    // The host receives the child together with the grandchild named in the child's file, but not
    // the lent model. Its count is therefore 3: host, child and grandchild.
    ASSERT_TRUE(host->AddChildModel(child, false));
    EXPECT_NE(host->FindAnimByName("jump", nullptr), nullptr);
    EXPECT_NE(host->FindAnimByName("crawl", nullptr), nullptr);
    EXPECT_EQ(host->FindAnimByName("wave", nullptr), nullptr);
    EXPECT_EQ(host->childModelCount, 3);
}

TEST_F(ModelDatabase, FindsRecordsByNameIgnoringCase) {
    AddFile("host", "Walk");
    AddFile("child", "");
    CModel* const host = db().LoadModel("host");
    ASSERT_TRUE(host->AddChildModel(db().LoadModel("child"), false));
    // A start value that no lookup here returns, so a result of 0 or -1 must have been written by
    // the call.
    std::int32_t index = 7;
    EXPECT_EQ(host->FindNode("HEAD", &index), host->nodes[2]);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(host->FindSocket("Hat", &index), &host->sockets[0]);
    EXPECT_EQ(host->FindWeightSet("UPPER", &index), &host->weightSets[0]);
    using Search = bool (*)(const CModel&, std::int32_t*);
    // Lambdas without captures convert to one function pointer type, so five lookups share the
    // same check: a miss returns null and also writes -1 to the index.
    const Search absent[] = {
        [](const CModel& m, std::int32_t* i) { return m.FindNode("wing", i) != nullptr; },
        [](const CModel& m, std::int32_t* i) { return m.FindSocket("cape", i) != nullptr; },
        [](const CModel& m, std::int32_t* i) { return m.FindPiece("body", i) != nullptr; },
        [](const CModel& m, std::int32_t* i) { return m.FindWeightSet("lower", i) != nullptr; },
        [](const CModel& m, std::int32_t* i) { return m.FindPhysicsWeightSet("limp", i) != nullptr; }};
    for (const Search search : absent) {
        index = 7;
        EXPECT_FALSE(search(*host, &index));
        EXPECT_EQ(index, -1);
    }
    EXPECT_EQ(FindModelAnimIndex(host, "walk"), 0);
    EXPECT_EQ(FindModelAnimIndex(host, "run"), -1);
    // The unnamed animation sorts first and is still found by binary search.
    EXPECT_EQ(host->animList[host->animOrder[0]].anim->name[0], '\0');
    EXPECT_EQ(FindModelAnimIndex(host, ""), 1);
    // The overloads take a model or an object, so a bare nullptr would be ambiguous without the
    // casts.
    EXPECT_EQ(FindModelAnimIndex(static_cast<const CModel*>(nullptr), "walk"), -1);
    EXPECT_EQ(FindModelAnimIndex(static_cast<const CQVObject*>(nullptr), "walk"), -1);
}

TEST_F(ModelDatabase, MemorySizeFollowsItsFormula) {
    AddFile("host");
    AddFile("child", "jump");
    CModel* const host = db().LoadModel("host");
    ASSERT_TRUE(host->AddChildModel(db().LoadModel("child"), false));
    // Reports a fixed size so that the render share of the total is known.
    struct Data final : IModelRenderData {
        std::uint32_t GetMemorySize() const override { return 1000; }
    };
    host->SetRenderData(qv_MakeOwned<Data>());
    // Two entries, four nodes: 4 x (2 x (4 + 5) - 5) = 52.
    const std::uint64_t expected = sizeof(CModel) + host->blockSize + 8 * 2 + 4 * 2 + 52 + 1000;
    EXPECT_EQ(host->GetMemorySize(), expected);
    CModel empty;
    EXPECT_EQ(empty.GetMemorySize(), sizeof(CModel));
}

TEST_F(ModelDatabase, DuplicateAnimationsNameOnlyTheBorrowedOnes) {
    AddFile("host", "Run");
    AddFile("child", "run");
    AddFile("other", "jump");
    CModel* const host = db().LoadModel("host");
    ASSERT_TRUE(host->AddChildModel(db().LoadModel("child"), false));
    ASSERT_TRUE(host->AddChildModel(db().LoadModel("other"), false));
    PrintCapture capture;
    db().PrintDuplicateAnimations();
    const std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The match ignores letter case, and the line shows the child's spelling. The host's own
    // animation gets no line, nor does jump, which occurs once.
    EXPECT_EQ(lines[0], "Model: host, Animation: run, Child Model: child");
}

TEST_F(ModelDatabase, ReportsGoToCsvFiles) {
    // The three keys cover the cases of the key report: an empty string gets no row, a string with
    // a comma is quoted, and a plain one is written as it is.
    AddFile("host", "fire", {}, {{0, ""}, {100, "a,b"}, {250, "ab"}});
    CModel* const host = db().LoadModel("host");
    ASSERT_NE(host, nullptr);
    TempFolder folder;
    const std::string keys = folder.Disk("keys.csv");
    ASSERT_TRUE(db().LogModelKeystrings(keys.c_str()));
    EXPECT_EQ(ReadText(keys), "Model,Animation,Timestamp,Keystring\nhost,fire,100,\"a,b\"\nhost,fire,250,ab\n");
    const std::string models = folder.Disk("models.csv");
    ASSERT_TRUE(db().LogModels(models.c_str()));
    const std::string expected =
        "Model, References, Total Memory, Render Memory, Nodes, Physics Nodes, Pieces, Animations, Keys, Sockets, "
        "Weight Sets, Child Models\nhost, 1, " +
        std::to_string(host->GetMemorySize()) + ", 0, 4, 0, 0, 1, 3, 1, 1, 1\n";
    EXPECT_EQ(ReadText(models), expected);
    EXPECT_FALSE(db().LogModels(folder.Disk("no such folder/models.csv").c_str()));
}

TEST_F(ModelDatabase, TheHandlerPairsLoadsAndUnloads) {
    AddFile("models\\a.Model00p");
    CModelResourceHandler& handler = CModelResourceHandler::Instance();
    EXPECT_FALSE(handler.IsAssetLoaded("models\\a.Model00p"));
    std::uint32_t bytes = 0;
    EXPECT_FALSE(handler.GetAssetMemory("models\\a.Model00p", &bytes));
    ASSERT_TRUE(handler.LoadAsset("models\\a.Model00p"));
    EXPECT_FALSE(handler.LoadAsset("models\\missing.Model00p"));
    // FindLoaded ignores letter case and takes no reference, which is why the count below is still
    // 1.
    CModel* const model = db().FindLoaded("models\\A.model00p");
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(handler.IsAssetLoaded("models\\a.Model00p"));
    EXPECT_EQ(model->refCount, 1u);
    EXPECT_TRUE(handler.GetAssetMemory("models\\a.Model00p", &bytes));
    EXPECT_EQ(bytes, model->GetMemorySize());
    // Unloading drops the reference but leaves the model in the database, so the pointer stays
    // usable for the checks that follow.
    handler.UnloadAsset("models\\a.Model00p");
    EXPECT_EQ(model->refCount, 0u);
    PrintCapture capture;
    handler.UnloadAsset("models\\a.Model00p");  // never loaded a second time
    // The count is unsigned. A second decrement would wrap it to a huge value and keep the model
    // loaded, so the extra unload is reported and ignored.
    EXPECT_EQ(model->refCount, 0u);
    EXPECT_TRUE(capture.Contains("unloaded more often than it was loaded"));
}

TEST_F(ModelDatabase, TheHandlerIsRegisteredOnce) {
    ASSERT_TRUE(model_RegisterAssetHandler());
    EXPECT_FALSE(model_RegisterAssetHandler());
    EXPECT_EQ(GetExtensionRegistry().Find("model00p"), &CModelResourceHandler::Instance());
    // The registration lasts beyond this test, so it is taken back here; otherwise a later first
    // registration would return false.
    model_UnregisterAssetHandler();
    EXPECT_EQ(GetExtensionRegistry().Find("Model00p"), nullptr);
}

}  // namespace

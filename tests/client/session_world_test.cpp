// A remote server's world on the client: STC_LOAD_WORLD names the file by
// its id, the session loads the world, its client part and its "PhysicsBsp"
// object and answers CTS_WORLD_READY; every way a load fails ends the
// session with nothing of the world left and the loader running.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "files/manager/file_mgr.h"
#include "files/resources/resource_mgr.h"
#include "net/file_ids/file_id_table.h"
#include "net/messages/message_hooks.h"
#include "net/messages/message_ids.h"
#include "objects/base/object_types.h"
#include "objects/base/qv_object.h"
#include "objects/models/model.h"
#include "objects/models/model_db.h"
#include "support/report_watch.h"
#include "tools/archive/archive_writer.h"
#include "tests/client/support/remote_session.h"
#include "world/file/world_shared_bsp.h"
#include "world/parts/world_client_bsp.h"

namespace {

constexpr std::uint16_t kWorldFileId = 7;
constexpr double kServerTime = 12.5;

class RemoteWorld : public RemoteSession {
protected:
    void SetUp() override {
        RemoteSession::SetUp();
        ASSERT_TRUE(GetResourceMgr().Init(true));
        script_.On("PreLoadWorld", [this](const TestClientCall& call, std::uintptr_t*) {
            preLoads_.push_back({call.text ? call.text : "", GetResourceMgr().IsLoaderPaused()});
            return false;
        });
        toClient_ = StartAndAccept(HostAndRequest(Remote::kConnect));
        ASSERT_NE(toClient_, nullptr);
    }

    // What the server sends for its world of that name.
    void SendLoadWorld(const char* name) {
        ASSERT_TRUE(GetFileIDTable().SetEntry(name, kWorldFileId));
        host_->Send(toClient_, STC_LOAD_WORLD, [](CPacketWriter& writer) {
            writer.WriteBits64(std::bit_cast<std::uint64_t>(kServerTime), 64);
            writer.WriteBits(kWorldFileId, 16);
        });
    }
    std::size_t WorldReadyCount() const {
        std::size_t count = 0;
        for (const std::uint8_t id : host_->ReceivedIds()) count += id == CTS_WORLD_READY ? 1 : 0;
        return count;
    }
    // The world loaded and answered for, or the session ended.
    bool AwaitLoad(std::size_t readyBefore = 0) {
        return PumpUntil([&] { return !Session() || WorldReadyCount() > readyBefore; });
    }
    void ExpectNoClientWorld() {
        CWorldClientBSP& world = world_GetClientBSP();
        EXPECT_EQ(world.IsLoaded(), 0);
        EXPECT_EQ(world.GetWorldTree(), nullptr);
        EXPECT_FALSE(world_GetSharedBSP().IsInUse(WorldSide::kClient));
        EXPECT_EQ(cl_GetMainWorldModel(), nullptr);
        EXPECT_EQ(msg_GetWorldHooks(MessageFamily::Client).pack, nullptr);
        EXPECT_FALSE(GetResourceMgr().IsLoaderPaused());
    }

    struct PreLoad {
        std::string name;
        bool loaderPaused;
    };
    CNetConn* toClient_ = nullptr;
    std::vector<PreLoad> preLoads_;
};

// Before the load the client world answers no tree; after it the session
// holds the world, its client part and the "PhysicsBsp" object, and the
// server hears the world is ready. Its end takes all of it away again.
TEST_F(RemoteWorld, TheWorldTheServerNamesLoadsWithItsPhysicsBsp) {
    ExpectNoClientWorld();
    SendLoadWorld(kBoxWorld);
    ASSERT_TRUE(AwaitLoad());
    ASSERT_NE(Session(), nullptr);
    EXPECT_TRUE(Session()->IsWorldLoaded());
    EXPECT_EQ(WorldReadyCount(), 1u);
    EXPECT_EQ(Session()->GetServerGameTime(), kServerTime);
    EXPECT_FLOAT_EQ(Session()->GetUpdateInterval(), 1.0f / 30.0f);
    // Prediction starts at the server's time and runs on with the client's
    // frames since the load.
    EXPECT_GE(Session()->GetPredictionBaseGameTime(), kServerTime);
    EXPECT_LT(Session()->GetPredictionBaseGameTime(), kServerTime + 5.0);

    CWorldClientBSP& world = world_GetClientBSP();
    EXPECT_STREQ(world.GetWorldName(), kBoxWorld);
    EXPECT_EQ(world.IsInherited(), 0);
    EXPECT_NE(world.GetWorldTree(), nullptr);
    EXPECT_TRUE(world.GetSectorData()->IsLoaded());
    CQVObject* const physicsBsp = cl_GetMainWorldModel();
    ASSERT_NE(physicsBsp, nullptr);
    EXPECT_EQ(physicsBsp->GetType(), OBJTYPE_WORLDMODEL);
    EXPECT_EQ(physicsBsp->flags, 0x31u);
    EXPECT_EQ(physicsBsp->objectId, 0xFFFF);
    EXPECT_NE(msg_GetWorldHooks(MessageFamily::Client).pack, nullptr);
    ASSERT_EQ(preLoads_.size(), 1u);
    EXPECT_EQ(preLoads_[0].name, kBoxWorld);
    EXPECT_TRUE(preLoads_[0].loaderPaused);
    EXPECT_EQ(script_.CountOf("OnEnterWorld"), 1u);
    EXPECT_FALSE(GetResourceMgr().IsLoaderPaused());

    manager_->EndShell();
    EXPECT_EQ(script_.CountOf("OnExitWorld"), 1u);
    ExpectNoClientWorld();
}

struct LoadFailure {
    const char* name;
    const char* world;
    // Files written into the content folder for the case.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    QVResult code;
    const char* line;
};

void PrintTo(const LoadFailure& failure, std::ostream* out) { *out << failure.name; }

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

std::vector<std::uint8_t> ClientPartOfVersion(std::uint32_t version) {
    ClientWorldDesc desc = MakeClientWorld(TwoRoomSectors({{-400, -100, -400}, {400, 200, 400}}, 0));
    desc.version = version;
    return WriteClientWorldFile(desc);
}

class RemoteWorldFailures : public RemoteWorld, public ::testing::WithParamInterface<LoadFailure> {};

// The server's name picks the file, which may be missing, damaged or out of
// bounds: the load fails with its line and code, the session ends, and
// nothing of the world stays. The absolute path names the good box world on
// disk: only the content is ever opened.
TEST_P(RemoteWorldFailures, EndTheSessionWithNothingLoaded) {
    const LoadFailure& failure = GetParam();
    for (const auto& [file, bytes] : failure.files) WriteContent(file, bytes);
    std::string world = failure.world;
    if (world.empty()) world = folder_.Disk("content/worlds/box.World00p");
    const ReportWatch reports(1);
    script_.Clear();
    SendLoadWorld(world.c_str());
    ASSERT_TRUE(AwaitLoad());
    EXPECT_EQ(Session(), nullptr);
    EXPECT_EQ(WorldReadyCount(), 0u);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
        {CLIENTSHELL_EVENT_ERROR, static_cast<std::uint32_t>(failure.code)}};
    EXPECT_EQ(Events(), expected);
    std::string line = failure.line;
    const std::size_t mark = line.find('@');
    if (mark != std::string::npos) line.replace(mark, 1, world);
    EXPECT_EQ(reports.Prints().Count(line), 1u) << line;
    const std::string report = std::string("QV ERROR: CClientShell::DoLoadWorld returned ") +
                               (failure.code == QV_ERROR ? "QV_ERROR" : "QV_MISSINGWORLDFILE");
    EXPECT_TRUE(reports.Prints().Contains(report));
    EXPECT_EQ(script_.CountOf("OnEnterWorld"), 0u);
    EXPECT_NE(manager_->GetErrorText()[0], u'\0');
    ExpectNoClientWorld();
    // The shared data went with the client world: no side holds it.
    EXPECT_FALSE(world_GetSharedBSP().IsLoaded());
}

const LoadFailure kLoadFailures[] = {
    {"MissingWorld", "worlds\\none.World00p", {}, QV_MISSINGWORLDFILE,
     "Error: Unable to open up world file '@'"},
    {"ClimbingName", "..\\..\\content\\worlds\\box.World00p", {}, QV_MISSINGWORLDFILE,
     "Error: Unable to open up world file '@'"},
    {"AbsolutePath", "", {}, QV_MISSINGWORLDFILE, "Error: Unable to open up world file '@'"},
    {"DamagedWorld", "worlds\\bad.World00p", {{"worlds/bad.World00p", Cut(BoxWorldFile(), 40)}}, QV_MISSINGWORLDFILE,
     "Error: Unable to load world file '@'. Try repacking the level."},
    {"MissingClientPart", "worlds\\alone.World00p", {{"worlds/alone.World00p", BoxWorldFile()}}, QV_MISSINGWORLDFILE,
     "Error: Unable to open up client world file 'worlds\\alone.WorldClient00p'"},
    {"DamagedClientPart", "worlds\\old.World00p",
     {{"worlds/old.World00p", BoxWorldFile()}, {"worlds/old.WorldClient00p", ClientPartOfVersion(112)}},
     QV_MISSINGWORLDFILE, "Error: Unable to load client world file 'worlds\\old.WorldClient00p'"},
    {"NoPhysicsBsp", "worlds\\bare.World00p",
     {{"worlds/bare.World00p", BoxWorldFile(false)}, {"worlds/bare.WorldClient00p", BoxClientWorldFile()}}, QV_ERROR,
     "QV ERROR: CClientShell::DoLoadWorld returned QV_ERROR (CreateVisContainerObjects failed)"},
};

INSTANTIATE_TEST_SUITE_P(Session, RemoteWorldFailures, ::testing::ValuesIn(kLoadFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Names past the client's 259 characters. An archive holds the files their
// cut names would open (an archive's names are not bounded by a disk folder):
// a world whose name does not fit, or whose client part's name does not, is
// missing, under the name the server gave.
struct PastTheLimit {
    const char* name;
    std::string world;
    std::vector<std::string> members;
    std::string line;
};

void PrintTo(const PastTheLimit& each, std::ostream* out) { *out << each.name; }

class RemoteWorldPastTheLimit : public RemoteWorld, public ::testing::WithParamInterface<PastTheLimit> {};

TEST_P(RemoteWorldPastTheLimit, OpensNoCutName) {
    const PastTheLimit& each = GetParam();
    CArchiveWriter writer;
    std::string error;
    ASSERT_TRUE(writer.AddMember(each.members[0], BoxWorldFile(), true, &error)) << error;
    ASSERT_TRUE(writer.AddMember(each.members[1], BoxClientWorldFile(), true, &error)) << error;
    ASSERT_TRUE(writer.WriteToFile(folder_.Disk("long.qvar"), &error)) << error;
    ASSERT_NE(GetFileMgr().AddTree(folder_.Disk("long.qvar").c_str()), nullptr);
    const ReportWatch reports(1);
    SendLoadWorld(each.world.c_str());
    ASSERT_TRUE(AwaitLoad());
    EXPECT_EQ(Session(), nullptr);
    EXPECT_EQ(script_.CountOf("OnEnterWorld"), 0u);
    EXPECT_EQ(reports.Prints().Count(each.line), 1u) << each.line;
    ExpectNoClientWorld();
}

const std::string kLongStem = "worlds\\" + std::string(243, 'l');
const std::string kClientStem = "worlds\\" + std::string(240, 'c');

INSTANTIATE_TEST_SUITE_P(
    Session, RemoteWorldPastTheLimit,
    ::testing::Values(
        // The longest name there can be, and the server's one character more.
        PastTheLimit{"WorldName", kLongStem + ".World00px", {kLongStem + ".World00p", kLongStem + ".WorldCli"},
                     "Error: Unable to open up world file '" + kLongStem + ".World00px'"},
        // A short extension whose client part's does not fit.
        PastTheLimit{"ClientPartName", kClientStem + ".W", {kClientStem + ".W", kClientStem + ".WorldClient"},
                     "Error: Unable to open up client world file '" + kClientStem + ".WorldClient00p'"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same world again, in other letter case and still remote: the world
// data is not read again (what is on disk now would not load), only the
// physics world and the "PhysicsBsp" object are made anew, and unused models
// stay. Another world is read and frees them.
TEST_F(RemoteWorld, TheSameWorldAgainKeepsItsDataAndModels) {
    WriteContent("worlds/other.World00p", BoxWorldFile());
    WriteContent("worlds/other.WorldClient00p", BoxClientWorldFile());
    SendLoadWorld(kBoxWorld);
    ASSERT_TRUE(AwaitLoad());
    ASSERT_NE(Session(), nullptr);
    CModel* const model = CModelDB::Instance().LoadModel("models\\sample.Model00p");
    ASSERT_NE(model, nullptr);
    model->DropRef();
    WriteContent("worlds/box.World00p", {'W', 'L', 'D', 'P', 1, 2, 3});
    WriteContent("worlds/box.WorldClient00p", {'W', 'L', 'D', 'C', 1, 2, 3});

    SendLoadWorld("WORLDS\\BOX.world00p");
    ASSERT_TRUE(AwaitLoad(1));
    ASSERT_NE(Session(), nullptr);
    EXPECT_EQ(WorldReadyCount(), 2u);
    EXPECT_NE(cl_GetMainWorldModel(), nullptr);
    EXPECT_NE(world_GetClientBSP().GetPhysicsWorld(), nullptr);
    EXPECT_NE(CModelDB::Instance().FindLoaded("models\\sample.Model00p"), nullptr);
    EXPECT_EQ(script_.CountOf("OnExitWorld"), 1u);
    EXPECT_EQ(script_.CountOf("OnEnterWorld"), 2u);

    SendLoadWorld("worlds\\other.World00p");
    ASSERT_TRUE(AwaitLoad(2));
    ASSERT_NE(Session(), nullptr);
    EXPECT_STREQ(world_GetClientBSP().GetWorldName(), "worlds\\other.World00p");
    EXPECT_EQ(CModelDB::Instance().FindLoaded("models\\sample.Model00p"), nullptr);
}

}  // namespace

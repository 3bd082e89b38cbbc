// Writes the seed corpus of the saved-game fuzzer: the engine's own saves
// of a running test server (every object type its module makes, links,
// attachments, game data, the optional blocks) and hand-made ones from the
// writer in tools/, each under the fuzz run's 8 KiB.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/support/seed_file.h"
#include "objects/base/object_mgr.h"
#include "qv_game_object.h"
#include "qv_message.h"
#include "qv_server.h"
#include "server/manager/server_mgr.h"
#include "server/objects/interlinks.h"
#include "server/objects/server_moves.h"
#include "server/objects/server_obj_data.h"
#include "server/save/save_format.h"
#include "server/save/save_objects.h"
#include "tests/server/support/memory_save_stream.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"
#include "tools/save/save_stream_writer.h"

namespace {

// Returns the engine's object behind the game object, or null when the server creates none.
// Callers have to test for that.
CQVObject* Make(CServerMgr& server, const char* cls, const QVVector& pos, std::uint16_t type) {
    ObjectCreateInfo info;
    info.pos = pos;
    info.objectType = type;
    CGameObject* const game = server.CreateObject(server.GetClassMgr().FindClass(cls), info);
    return game ? game->engineObject : nullptr;
}

// Runs the engine's own save over a list built by hand and returns the bytes. A failed save comes
// back as an empty vector, which WriteSeeds reports. The casts go between the server's list types
// and ObjectList with its links, so their layouts have to agree.
std::vector<std::uint8_t> Save(CServerMgr& server, const std::vector<CQVObject*>& objects, std::uint32_t flags) {
    auto* const list = reinterpret_cast<ObjectList*>(server.NewObjectList());
    // Tail points at the pointer to fill next: first the list's head, then the next field of the
    // last link. This keeps the objects in the caller's order without a special case for the first
    // one.
    ObjectLink** tail = &list->first;
    for (CQVObject* object : objects) {
        auto* const link = reinterpret_cast<ObjectLink*>(server.NewObjectListLink());
        link->object = object;
        *tail = link;
        tail = &link->next;
        // The links are attached directly, so the count has to be raised here as well.
        ++list->count;
    }
    MemorySaveStream stream;
    const QVResult saved = sm_SaveObjects(stream, list, 0, flags);
    // The list came from the server and goes back to it whether or not the save worked.
    server.FreeObjectList(reinterpret_cast<ServerObjectList*>(list));
    return saved == QV_OK ? stream.Bytes() : std::vector<std::uint8_t>{};
}

}  // namespace

static int WriteSeeds(const std::string& given) {
    // The harness works in a folder of its own.
    const std::string folder = std::filesystem::absolute(given).string();
    ServerHarness harness;
    ScriptedServer script;
    script.On("OnSaveGameData", [](const TestServerCall& call, std::uintptr_t*) {
        // 0x2A5 is 677, which fits in 10 bits (below 1024). Ten bits do not fill whole bytes, so
        // the saved game data ends partway through one.
        static_cast<IQVMessageWriter*>(call.pointer)->WriteBits(0x2A5, 10);
        return true;
    });
    if (!harness.MountModule(test_modules::kRecording) || harness.StartLocal() != QV_OK ||
        harness.LoadWorld(kHarnessWorld, kRunWorld) != QV_OK) {
        std::fprintf(stderr, "the test server did not start\n");
        return 1;
    }
    CServerMgr& server = *harness.Server();
    std::vector<CQVObject*> all;
    const std::uint16_t types[] = {OBJTYPE_OBJECT, OBJTYPE_LIGHT, OBJTYPE_CAMERA, OBJTYPE_OBJECT};
    float x = 10;
    for (std::uint16_t type : types) {
        if (CQVObject* const object = Make(server, "Crate", {x, 1, 2}, type)) all.push_back(object);
        x += 10;
    }
    // Objects that could not be made were left out of the list above, so this has to hold before
    // all[0] to all[3] are used below.
    if (all.size() != 4) return 1;
    // Object 0 is the source of one link and the target of the other, so the saved set has links
    // in both directions.
    sm_CreateLink(*all[0], all[1], kLinkObjects);
    sm_CreateLink(*all[2], all[0], kLinkContact);
    CAttachment* attachment = nullptr;
    // The parent is passed as a pointer but the child by its object id.
    om_CreateAttachment(server.GetObjectMgr(), all[0], all[3]->objectId, 0, QVRigidTransform({5, 0, 0}, {}),
                        &attachment);
    // Done once the attachment exists and before any save below, so that all of them record the
    // same state.
    sm_MoveAttachments(*all[0]);

    SaveStreamWriter oneCrate;
    oneCrate.Head().U32(1).ObjectRecord({}).U32(kSaveEndOfObjects).EmptyBlocks(1);
    SaveStreamWriter twoForOne;
    // The count says 1 but two records follow, and EmptyBlocks matches the two written rather than
    // the one counted. The reader meets a second record where it expects the end mark.
    twoForOne.Head().U32(1).ObjectRecord({}).ObjectRecord({}).U32(kSaveEndOfObjects).EmptyBlocks(2);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } seeds[] = {
        {"empty", Save(server, {}, 0)},
        {"objects", Save(server, all, 0)},
        {"objects_global_state", Save(server, all, kSaveGlobalState)},
        {"one_light_variables", Save(server, {all[1]}, kSaveConsoleVars)},
        {"hand_made", oneCrate.Bytes()},
        {"more_records_than_counted", twoForOne.Bytes()},
    };
    for (const auto& seed : seeds) {
        // No bytes means the save failed. The upper limit is inclusive, so a seed of exactly 8192
        // bytes is still written.
        if (seed.bytes.empty() || seed.bytes.size() > 8192) {
            std::fprintf(stderr, "seed %s: %zu bytes\n", seed.name, seed.bytes.size());
            return 1;
        }
        if (!fuzz_WriteSeedFile(folder, seed.name, seed.bytes)) return 1;
    }
    return 0;
}

int main(int argc, char** argv) { return fuzz_SeedMain(argc, argv, WriteSeeds); }

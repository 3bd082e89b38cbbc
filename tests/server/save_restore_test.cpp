// Saved games: the stream the server writes, read back into a server with
// every field and block in place; damaged and cut saves refused with
// nothing changed; exclusions; failed writes; saves to user files replaced
// whole or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/base/hash_table.h"
#include "core/base/strings.h"
#include "core/console/console_state.h"
#include "files/manager/file_mgr.h"
#include "files/streams/streams.h"
#include "objects/base/object_mgr.h"
#include "qv_game_object.h"
#include "qv_message.h"
#include "qv_server.h"
#include "server/clients/saved_clients.h"
#include "server/interface/server_interface.h"
#include "server/console/server_console_state.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"
#include "server/objects/interlinks.h"
#include "server/objects/server_moves.h"
#include "server/objects/server_obj_data.h"
#include "server/save/save_format.h"
#include "server/save/save_objects.h"
#include "tests/server/support/memory_save_stream.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"
#include "tests/support/print_capture.h"
#include "tools/save/save_stream_writer.h"

namespace {

// Builds saves in memory or on disk, alters some of them byte by byte, restores them into the same
// running server and checks the result code and what the restore left in the world. The fixture
// turns object vectors into server lists and has the recording module write and read 12 bits of
// game data per object. Offsets into a save come from its end, from CountAt and from the stream
// positions stored in its records, so they hold only for the bytes they were taken from. A restore
// adds objects: originals not removed first stay beside the restored ones.
std::uint32_t U32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
// Little-endian like U32At: 0x7FC00000 goes in as 00 00 C0 7F. Four bytes from `at` must already
// exist, as nothing is appended.
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

class SaveRestoreTest : public ::testing::Test {
protected:
    // The data folder is pointed into the harness's own folder before the server starts, so that
    // saves to user files land there.
    void SetUp() override {
        ::setenv("QV_DATA_DIR", harness.Folder().Disk("data").c_str(), 1);
        ASSERT_TRUE(harness.MountModule(test_modules::kRecording));
        ASSERT_EQ(harness.StartLocal(), QV_OK);
        ASSERT_EQ(harness.LoadWorld(kHarnessWorld, kRunWorld), QV_OK);
        server = harness.Server();
        // Each Crate saves a 12-bit tag of its position's x and reads it back.
        script.On("OnSaveGameData", [](const TestServerCall& call, std::uintptr_t*) {
            auto* const game = static_cast<CGameObject*>(call.object);
            if (game && game->engineObject) {
                static_cast<IQVMessageWriter*>(call.pointer)->WriteBits(Tag(*game->engineObject), 12);
            }
            return true;
        });
        script.On("OnLoadGameData", [this](const TestServerCall& call, std::uintptr_t*) {
            loadedTags.push_back(call.message->ReadBits(12));
            return true;
        });
    }
    // The variable belongs to the whole process and would otherwise still point at this test's
    // folder in the next one.
    void TearDown() override { ::unsetenv("QV_DATA_DIR"); }

    // x is cut to a whole number and its low 12 bits are kept: 150.0 gives 150, 4097.0 would give
    // 1. A float of -1 or less has no defined conversion to unsigned, so crates to be saved need
    // an x above that.
    static std::uint32_t Tag(const CQVObject& object) { return static_cast<std::uint32_t>(object.pos.x) & 0xFFF; }

    CQVObject* Make(const char* cls, const QVVector& pos, std::uint16_t type = OBJTYPE_OBJECT, const char* name = "") {
        ObjectCreateInfo info;
        info.pos = pos;
        info.objectType = type;
        SafeCopy(info.name, name);
        CGameObject* const game = server->CreateObject(server->GetClassMgr().FindClass(cls), info);
        return game ? game->engineObject : nullptr;
    }
    // Taking the array by reference keeps its size, so sizeof counts all its characters and a
    // longer name is cut and still ended by a zero.
    static void SafeCopy(char (&to)[kObjectCreateNameChars], const char* from) {
        std::snprintf(to, sizeof(to), "%s", from);
    }
    // Every object of the server in a list the server handed out.
    ObjectList* ListOf(const std::vector<CQVObject*>& objects) {
        // Holds just the objects passed in, in their order. `tail` points at the pointer to fill
        // next, at the start `first`, then each link's `next`, so the first link needs no case of
        // its own; for {a, b} this gives a, then b, and a count of 2.
        auto* const list = reinterpret_cast<ObjectList*>(server->NewObjectList());
        ObjectLink** tail = &list->first;
        for (CQVObject* object : objects) {
            auto* const link = reinterpret_cast<ObjectLink*>(server->NewObjectListLink());
            link->object = object;
            *tail = link;
            tail = &link->next;
            ++list->count;
        }
        lists.push_back(list);
        return list;
    }
    // The ring's head is a marker without an object: an empty ring ends the loop at once. The
    // world's main object is in the result too; SavedKinds drops it.
    std::vector<CQVObject*> Objects() const {
        std::vector<CQVObject*> objects;
        const auto& ring = server->GetObjectList();
        for (const RingLink<CServerObjData>* link = ring.head.next; link != &ring.head; link = link->next) {
            objects.push_back(link->item->engineObject);
        }
        return objects;
    }
    std::vector<CQVObject*> SavedKinds() const {
        std::vector<CQVObject*> kept;
        for (CQVObject* object : Objects()) {
            if (object != server->GetMainWorldObject()) kept.push_back(object);
        }
        return kept;
    }
    std::vector<std::uint8_t> Save(const std::vector<CQVObject*>& objects, std::uint32_t engineFlags = 0) {
        MemorySaveStream stream;
        EXPECT_EQ(sm_SaveObjects(stream, ListOf(objects), 7, engineFlags), QV_OK);
        return stream.Bytes();
    }
    // The stream is released here whether the restore worked or not; the bytes have to outlive it.
    QVResult Restore(const std::vector<std::uint8_t>& bytes) {
        IInStream* const stream = CreateMemInStream(bytes.data(), static_cast<std::uint32_t>(bytes.size()), true);
        const QVResult result = sm_RestoreObjects(*stream, 7, 0);
        stream->Release();
        return result;
    }
    // ASSERT_EQ returns from this helper only, so after a failed removal the calling test still
    // runs on.
    void RemoveAll(const std::vector<CQVObject*>& objects) {
        for (CQVObject* object : objects) ASSERT_EQ(server->RemoveObjectFromWorld(object), QV_OK);
    }
    // Writes the timers alone, to learn how long their block is within a save. The answer fits an
    // earlier save only if the timers have not changed since.
    std::vector<std::uint8_t> TimerBlock() {
        MemorySaveStream stream;
        EXPECT_TRUE(server->SaveTimers(stream));
        return stream.Bytes();
    }
    // Where the object count of a save without optional blocks lies.
    std::size_t CountAt() { return 4 + 1 + TimerBlock().size() + 1; }

    ServerHarness harness;
    ScriptedServer script;
    CServerMgr* server = nullptr;
    std::vector<ObjectList*> lists;
    std::vector<std::uint32_t> loadedTags;
};

TEST_F(SaveRestoreTest, AnEmptySaveIsItsGoldenBytesAndRestoresNothing) {
    const std::vector<std::uint8_t> bytes = Save({});
    // D2 07 00 00 read as little-endian is 0x7D2, the version 2002; one zero byte follows, and
    // then the timers.
    std::vector<std::uint8_t> expected = {0xD2, 0x07, 0, 0, 0};
    const std::vector<std::uint8_t> timers = TimerBlock();
    expected.insert(expected.end(), timers.begin(), timers.end());
    // One byte, the object count of 0 in four bytes, the end marker in four and a last byte: the
    // count thus lies one byte past the timers, where CountAt looks.
    for (std::uint8_t b : {0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0}) expected.push_back(b);
    EXPECT_EQ(bytes, expected);

    const std::size_t before = Objects().size();
    EXPECT_EQ(Restore(bytes), QV_OK);
    EXPECT_EQ(Objects().size(), before);
}

TEST_F(SaveRestoreTest, ObjectsComeBackFieldByFieldWithLinksAttachmentsAndGameData) {
    // The longest name an object can have is one more than the reader keeps.
    const std::string longName(kObjectCreateNameChars - 1, 'n');
    CQVObject* const a = Make("Crate", {100, 2, 3}, OBJTYPE_OBJECT, longName.c_str());
    CQVObject* const b = Make("Crate", {200, 5, 6});
    CQVObject* const c = Make("Crate", {300, 8, 9});
    CQVObject* const light = Make("Crate", {400, 0, 0}, OBJTYPE_LIGHT);
    ASSERT_TRUE(a && b && c && light);
    a->userFlags = 0x1234;
    a->colour[0] = 17;
    a->mass = 55.0f;
    a->velocity = {1, 2, 3};
    a->movementByte = 9;
    sm_GetServerData(*a)->nextUpdate = 2.5f;
    ASSERT_EQ(sm_CreateLink(*a, b, kLinkObjects), QV_OK);
    CAttachment* attachment = nullptr;
    ASSERT_EQ(om_CreateAttachment(server->GetObjectMgr(), a, c->objectId, 0, QVRigidTransform({50, 1, 0}, {}), &attachment),
              QV_OK);
    // Carried as a restore carries it: to the parent's position and the offset.
    sm_MoveAttachments(*a);
    ASSERT_EQ(sm_CreateLink(*c, a, kLinkContact), QV_OK);

    const std::vector<std::uint8_t> bytes = Save({a, b, c, light});
    RemoveAll({a, b, c, light});
    loadedTags.clear();
    ASSERT_EQ(Restore(bytes), QV_OK);

    // Restored objects are told apart by their x, so each must stand at a different one; a missing
    // key gives null through operator[], which the assertion below catches.
    std::map<int, CQVObject*> byX;
    for (CQVObject* object : SavedKinds()) byX[static_cast<int>(object->pos.x)] = object;
    ASSERT_EQ(byX.size(), 4u);
    CQVObject* const ra = byX[100];
    CQVObject* const rb = byX[200];
    // c was made at x = 300, but being attached to a it was carried to (100, 2, 3) + (50, 1, 0) =
    // (150, 3, 3) before the save. That is why its key and its tag are 150 and its y below is 3.
    CQVObject* const rc = byX[150];
    ASSERT_TRUE(ra && rb && rc && byX[400]);
    EXPECT_EQ(ra->pos.y, 2.0f);
    const HashEntry* const nameEntry = sm_GetServerData(*ra)->nameEntry;
    ASSERT_NE(nameEntry, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(ht_GetKey(nameEntry))), longName.substr(0, kSaveNameChars - 1));
    EXPECT_EQ(ra->userFlags, 0x1234u);
    EXPECT_EQ(ra->colour[0], 17);
    EXPECT_EQ(ra->mass, 55.0f);
    EXPECT_EQ(ra->velocity.z, 3.0f);
    EXPECT_EQ(ra->movementByte, 9);
    EXPECT_EQ(sm_GetServerData(*ra)->nextUpdate, 2.5f);
    EXPECT_EQ(byX[400]->type, OBJTYPE_LIGHT);
    EXPECT_TRUE(sm_HasLink(*ra, rb, kLinkObjects));
    EXPECT_TRUE(sm_HasLink(*rc, ra, kLinkContact));
    ASSERT_NE(ra->attachments, nullptr);
    EXPECT_EQ(ra->attachments->childId, rc->objectId);
    EXPECT_EQ(ra->attachments->offset.pos.x, 50.0f);
    EXPECT_EQ(rc->pos.y, 3.0f);
    std::vector<std::uint32_t> tags = loadedTags;
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<std::uint32_t>{100, 150, 200, 400}));
    for (CQVObject* object : SavedKinds()) EXPECT_EQ(object->saveIndex, kNoSaveIndex);
}

TEST_F(SaveRestoreTest, ExcludedObjectsAndTheLinksNamingThemAreLeftOut) {
    CQVObject* const kept = Make("Crate", {1, 0, 0});
    CQVObject* const never = Make("NeverSaved", {2, 0, 0});
    CQVObject* const leaving = Make("Crate", {3, 0, 0});
    ASSERT_TRUE(kept && never && leaving);
    ASSERT_EQ(sm_CreateLink(*kept, never, kLinkObjects), QV_OK);
    ASSERT_EQ(sm_CreateLink(*kept, leaving, kLinkObjects), QV_OK);
    // Only queued: the object is still in the world when the save runs and has to be left out
    // because of the queue.
    server->QueueRemoval(*leaving);

    const std::vector<std::uint8_t> bytes = Save({kept, never, leaving});
    EXPECT_EQ(U32At(bytes, CountAt()), 1u);
    // The one record, the end marker, then its empty attachment and link blocks.
    const std::uint32_t end = U32At(bytes, CountAt() + 4);
    EXPECT_EQ(U32At(bytes, end), kSaveEndOfObjects);
    // 4 bytes of marker, 2 for the count of attachments, 2 for the count of links and 1 to close:
    // 9 bytes after the last record, so neither link of `kept` was written.
    EXPECT_EQ(bytes.size(), end + 4 + 2 + 2 + 1);
}

// Where the second record's position starts: the first 20.0f after the
// first record (the second crate stands at x = 20).
std::size_t SecondPositionX(const std::vector<std::uint8_t>& save, std::uint32_t secondRecord) {
    for (std::size_t at = secondRecord; at + 4 <= save.size(); ++at) {
        // 0x41A00000 is 20.0f as stored: exponent 0x83 - 127 = 4, mantissa 1.25, and 1.25 * 16 =
        // 20. Every byte offset is tried, as nothing aligns a field to four bytes.
        if (U32At(save, at) == 0x41A00000u) return at;
    }
    ADD_FAILURE() << "no x = 20 in the second record";
    return 0;
}

TEST_F(SaveRestoreTest, DamagedSavesAreRefusedWithNothingChanged) {
    CQVObject* const a = Make("Crate", {10, 0, 0});
    CQVObject* const b = Make("Crate", {20, 0, 0});
    ASSERT_TRUE(a && b);
    ASSERT_EQ(sm_CreateLink(*a, b, kLinkObjects), QV_OK);
    const std::vector<std::uint8_t> good = Save({a, b});
    const std::size_t count = CountAt();
    // A record opens with two stream positions counted from the start of the save: its own end,
    // then its game data. The game data starts with its length in bits.
    const std::size_t first = count + 4;
    const std::uint32_t firstEnd = U32At(good, first);
    const std::uint32_t firstData = U32At(good, first + 4);
    // The first object's attachment count: its blocks, then the second's, then the end byte.
    const std::size_t blocks = good.size() - 1 - 4 - 3 - 4;

    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        QVResult code;
    };
    // Read from the end, the save has 1 closing byte, 4 bytes for b's two empty counts, 3 for a's
    // link (a kind byte and a two-byte index) and 4 for a's own two counts. So size - 7 is the
    // link's index, where 9 names neither of the two objects, size - 8 its kind, and `blocks` the
    // attachment count, which 0x40 turns into 64 attachments the stream does not hold.
    const Case cases[] = {
        {"wrong version", [](auto& s) { s[0] = 0xD3; }, QV_INVALIDVERSION},
        {"timer block", [](auto& s) { PutU32(s, 5, 0x7FFFFFFF); }, QV_INVALIDFILE},
        {"count past the stream", [&](auto& s) { PutU32(s, count, 100000); }, QV_INVALIDFILE},
        {"more records than counted", [&](auto& s) { PutU32(s, count, 1); }, QV_INVALIDFILE},
        {"end before the record", [&](auto& s) { PutU32(s, first, static_cast<std::uint32_t>(first)); }, QV_INVALIDFILE},
        {"end past the stream", [&](auto& s) { PutU32(s, first, 0x10000000); }, QV_INVALIDFILE},
        {"game data outside the record", [&](auto& s) { PutU32(s, first + 4, firstEnd); }, QV_INVALIDFILE},
        {"bit count past the record", [&](auto& s) { PutU32(s, firstData, 0xFFFFFFF0); }, QV_INVALIDFILE},
        {"unknown class", [&](auto& s) { s[first + 10] = 'Z'; }, QV_CANTRESTOREOBJECT},
        {"bad marker", [&](auto& s) { s[firstEnd - 1] ^= 0xFF; }, QV_INVALIDFILE},
        {"link index out of range", [&](auto& s) { s[good.size() - 1 - 4 - 2] = 9; }, QV_ERROR},
        {"tracker link in a save", [&](auto& s) { s[good.size() - 1 - 4 - 3] = 2; }, QV_INVALIDFILE},
        {"attachment block cut", [&](auto& s) { s[blocks] = 0x40; }, QV_INVALIDFILE},
        // Such an object could not be taken out of the world again.
        {"a position that is not a number", [&](auto& s) { PutU32(s, SecondPositionX(s, firstEnd), 0x7FC00000u); },
         QV_INVALIDFILE},
    };
    // a and b stay in the world, so an object left behind by a refused restore shows as a higher
    // count.
    const std::size_t before = Objects().size();
    const std::uint32_t timersBefore = server->GetTimers().List().Count();
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        EXPECT_EQ(Restore(bytes), c.code) << c.name;
        EXPECT_EQ(Objects().size(), before) << c.name;
        // The timer block comes before the objects in the stream, so by the time an object is
        // refused the saved timers may already have been read.
        EXPECT_EQ(server->GetTimers().List().Count(), timersBefore) << c.name;
        EXPECT_EQ(server->GetSavedClients().count, 0u) << c.name;
    }
}

// A save the fuzzer made: its second object lies far outside the world and
// is queued for removal as it is restored, and a link names no object, so
// the restore is refused; the queued object must go with the rest at once.
TEST_F(SaveRestoreTest, ARefusedRestoreTakesOutAnObjectQueuedForRemoval) {
    std::FILE* const file = std::fopen(QV_TEST_SOURCE_DIR "/tests/server/data/queued_removal.sav", "rb");
    ASSERT_NE(file, nullptr);
    std::vector<std::uint8_t> bytes(4096);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    const std::size_t before = Objects().size();
    EXPECT_EQ(Restore(bytes), QV_ERROR);
    // Checked with no frame run in between, so a removal still waiting in the queue would show
    // here.
    EXPECT_EQ(Objects().size(), before);
}

TEST_F(SaveRestoreTest, AWrongMarkerPrintsTheFourLoadErrorLines) {
    CQVObject* const a = Make("Crate", {10, 0, 0});
    ASSERT_TRUE(a);
    std::vector<std::uint8_t> bytes = Save({a});
    const std::size_t first = CountAt() + 4;
    // The tag's 12 bits take two bytes; a count of 4 takes one, so the loader looks for the marker
    // one byte too soon and reports end - data - 1 bytes.
    const std::uint32_t end = U32At(bytes, first);
    const std::uint32_t data = U32At(bytes, first + 4);
    // A bit count one byte short: the marker is read a byte early.
    PutU32(bytes, data, 4);
    PrintCapture prints;
    EXPECT_EQ(Restore(bytes), QV_INVALIDFILE);
    EXPECT_TRUE(prints.Contains("LOAD ERROR: Couldn't restore object (1 of 1) 'Crate'!!!"));
    EXPECT_TRUE(prints.Contains("  Object saved " + std::to_string(end - data) + " bytes"));
    EXPECT_TRUE(prints.Contains("  Object tried to load " + std::to_string(end - data - 1) + " bytes!"));
    EXPECT_TRUE(prints.Contains("  Restore UNDER wrote 1 bytes!"));
}

TEST_F(SaveRestoreTest, EveryCutOfASaveIsRefusedWithNothingChanged) {
    CQVObject* const a = Make("Crate", {10, 0, 0});
    CQVObject* const b = Make("Crate", {20, 0, 0}, OBJTYPE_LIGHT);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(sm_CreateLink(*a, b, kLinkObjects), QV_OK);
    const std::vector<std::uint8_t> good = Save({a, b}, kSaveGlobalState | kSaveConsoleVars);
    const std::size_t before = Objects().size();
    // The last byte is written and never read.
    for (std::size_t cut = 0; cut + 1 < good.size(); ++cut) {
        const std::vector<std::uint8_t> bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        // Only success is ruled out, as the code returned may depend on the block the cut falls
        // in; cut 0 is an empty stream.
        EXPECT_NE(Restore(bytes), QV_OK) << cut;
        ASSERT_EQ(Objects().size(), before) << cut;
    }
    EXPECT_EQ(Restore(good), QV_OK);
    // a and b were never removed, so the whole save adds two objects beside them.
    EXPECT_EQ(Objects().size(), before + 2);
}

TEST_F(SaveRestoreTest, ARefusedObjectIsSkippedAndLinksNamingItAreIgnored) {
    CQVObject* const a = Make("Crate", {10, 0, 0});
    CQVObject* const b = Make("Crate", {20, 0, 0});
    ASSERT_TRUE(a && b);
    ASSERT_EQ(sm_CreateLink(*a, b, kLinkObjects), QV_OK);
    const std::vector<std::uint8_t> bytes = Save({a, b});
    RemoveAll({a, b});
    // A result of 0 refuses the object: b, at x = 20, is not made, while a is.
    script.On("OnPreCreate", [](const TestServerCall& call, std::uintptr_t* result) {
        *result = static_cast<ObjectCreateInfo*>(call.pointer)->pos.x == 20.0f ? 0 : 1;
        return true;
    });
    loadedTags.clear();
    ASSERT_EQ(Restore(bytes), QV_OK);
    const std::vector<CQVObject*> restored = SavedKinds();
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0]->pos.x, 10.0f);
    EXPECT_EQ(loadedTags, (std::vector<std::uint32_t>{10}));
}

TEST_F(SaveRestoreTest, ConsoleVariablesAreSetDirectlyNeverRunAsLines) {
    CQVObject* const a = Make("Crate", {10, 0, 0});
    ASSERT_TRUE(a);
    ConsoleState* const console = sm_GetServerConsole()->GetConsoleState();
    // The value holds a semicolon and what looks like a second command; run as a console line it
    // would set ServerProbe, which is checked to be absent below.
    con_SetVarString(console, "SaveProbe", "two words; ServerProbe 1");
    const std::vector<std::uint8_t> bytes = Save({a}, kSaveConsoleVars);
    con_SetVarString(console, "SaveProbe", "other");
    ASSERT_EQ(Restore(bytes), QV_OK);
    EXPECT_STREQ(con_FindVar(console, "SaveProbe")->value, "two words; ServerProbe 1");
    EXPECT_EQ(con_FindVar(console, "ServerProbe"), nullptr);
}

TEST_F(SaveRestoreTest, AFailingStreamGivesAnErrorAtEveryByte) {
    CQVObject* const a = Make("Crate", {10, 0, 0});
    ASSERT_TRUE(a);
    const std::size_t full = Save({a}).size();
    for (std::size_t k = 0; k < full; ++k) {
        // The stream takes k bytes and then fails, which puts the failure at each byte of the save
        // in turn.
        MemorySaveStream stream(k);
        EXPECT_EQ(sm_SaveObjectsToStream(&stream, ListOf({a}), 0, 0), QV_ERROR) << k;
        // sm_SaveObjectsToStream owns the stream it is given and has to release it once on failure
        // as well.
        EXPECT_EQ(stream.Releases(), 1) << k;
    }
}

TEST_F(SaveRestoreTest, AFailedSaveToAFileKeepsTheOldSaveAndLeavesNoTemporary) {
    CQVObject* const a = Make("Crate", {10, 0, 0});
    ASSERT_TRUE(a);
    ASSERT_EQ(sm_SaveObjectsToFile("saves\\game.sav", ListOf({a}), 0, 0), QV_OK);
    const std::string disk = harness.Folder().Disk("data") + "/saves/game.sav";
    const auto read = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(file), {});
    };
    const std::vector<char> old = read(disk);
    // A file that cannot be opened reads as empty; without this check, comparing two missing files
    // would pass below.
    ASSERT_FALSE(old.empty());

    // The game removes its object while it saves: the save fails midway.
    CQVObject* const b = Make("Crate", {20, 0, 0});
    ASSERT_TRUE(b);
    script.On("OnSaveGameData", [this](const TestServerCall& call, std::uintptr_t*) {
        server->RemoveObjectFromWorld(static_cast<CGameObject*>(call.object)->engineObject);
        return true;
    });
    EXPECT_EQ(sm_SaveObjectsToFile("saves\\game.sav", ListOf({b}), 0, 0), QV_ERROR);
    EXPECT_EQ(read(disk), old);
    EXPECT_FALSE(std::filesystem::exists(disk + ".tmp"));

    // A temporary file that cannot be made: the old save stays too.
    std::filesystem::create_directories(disk + ".tmp");
    // The directory standing at the temporary's path keeps the file from being made; the save must
    // not clear away what it did not create.
    EXPECT_EQ(sm_SaveObjectsToFile("saves\\game.sav", ListOf({a}), 0, 0), QV_ERROR);
    EXPECT_EQ(read(disk), old);
    EXPECT_TRUE(std::filesystem::is_directory(disk + ".tmp"));
    std::filesystem::remove(disk + ".tmp");

    IInStream* const stream = GetFileMgr().OpenUserFile("saves\\game.sav");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(sm_RestoreObjectsFromStream(stream, 0, 0), QV_OK);
    EXPECT_EQ(sm_RestoreObjectsFromFile("saves\\missing.sav", 0, 0), QV_ERROR);
}

TEST_F(SaveRestoreTest, ASaveCannotMakeAnObjectRemovedOrCarried) {
    CQVObject* const a = Make("Crate", {10, 0, 0});
    ASSERT_TRUE(a);
    std::vector<std::uint8_t> bytes = Save({a});
    RemoveAll({a});
    // The second stored position in the record. Going back from it, 1 client byte, 4 of timer
    // reference and 4 of flags make the 9 used below.
    const std::uint32_t gameData = U32At(bytes, CountAt() + 4 + 4);
    // The internal flags of a plain object: before the timer reference and
    // the client byte.
    PutU32(bytes, gameData - 9, kServerRemoved | kServerCarriedByParent | 0x08);
    ASSERT_EQ(Restore(bytes), QV_OK);
    const std::vector<CQVObject*> restored = SavedKinds();
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0]->internalFlags & (kServerRemoved | kServerCarriedByParent), 0u);
    // 0x08 comes through, so the loader masks out the two server bits and does not simply reset
    // the flags.
    EXPECT_NE(restored[0]->internalFlags & 0x08, 0u);
    server->RemoveAllObjects();
    EXPECT_EQ(server->GetObjectList().count, 0u);
    EXPECT_EQ(server->GetObjectIds().GetUsedCount(), 0u);
}

TEST_F(SaveRestoreTest, HandMadeSavesAreTakenOrRefusedByTheirFaults) {
    struct Case {
        const char* name;
        std::function<void(SaveStreamWriter&)> write;
        QVResult code;
        std::size_t made;
    };
    // The order the hand-made saves follow: head, object count, records, end marker, then the
    // empty attachment and link blocks.
    const auto oneCrate = [](SaveStreamWriter& w) {
        w.Head().U32(1).ObjectRecord({}).U32(kSaveEndOfObjects).EmptyBlocks(1);
    };
    // `made` is the number of objects a case leaves in the world. Too few records are accepted,
    // too many are not: a count of 2 with one record makes that one crate, and blocks are still
    // written for both counted objects.
    const Case cases[] = {
        {"one crate", oneCrate, QV_OK, 1},
        {"old version", [](SaveStreamWriter& w) { w.Head(2001).U32(0).U32(kSaveEndOfObjects).EmptyBlocks(0); },
         QV_INVALIDVERSION, 0},
        {"more records than counted",
         [](SaveStreamWriter& w) {
             w.Head().U32(1).ObjectRecord({}).ObjectRecord({}).U32(kSaveEndOfObjects).EmptyBlocks(2);
         },
         QV_INVALIDFILE, 0},
        {"fewer records than counted",
         [](SaveStreamWriter& w) { w.Head().U32(2).ObjectRecord({}).U32(kSaveEndOfObjects).EmptyBlocks(2); }, QV_OK,
         1},
        {"unknown class",
         [](SaveStreamWriter& w) {
             SaveStreamWriter::Record record;
             record.className = "Nobody";
             w.Head().U32(1).ObjectRecord(record).U32(kSaveEndOfObjects).EmptyBlocks(1);
         },
         QV_CANTRESTOREOBJECT, 0},
        {"positions never filled in",
         [](SaveStreamWriter& w) {
             SaveStreamWriter::Record record;
             record.patchPositions = false;
             w.Head().U32(1).ObjectRecord(record).U32(kSaveEndOfObjects).EmptyBlocks(1);
         },
         QV_INVALIDFILE, 0},
        {"game data without its bytes",
         [](SaveStreamWriter& w) {
             SaveStreamWriter::Record record;
             // 64 bits promise eight bytes of game data that the record does not contain.
             record.gameDataBits = 64;
             w.Head().U32(1).ObjectRecord(record).U32(kSaveEndOfObjects).EmptyBlocks(1);
         },
         QV_INVALIDFILE, 0},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, since the accepted ones leave their crate in the world.
        const std::size_t before = Objects().size();
        SaveStreamWriter writer;
        c.write(writer);
        EXPECT_EQ(Restore(writer.Bytes()), c.code) << c.name;
        EXPECT_EQ(Objects().size(), before + c.made) << c.name;
        if (c.code == QV_CANTRESTOREOBJECT) {
            EXPECT_NE(harness.ErrorText().find(u"Nobody"), std::u16string::npos) << c.name;
        }
    }
}

}  // namespace

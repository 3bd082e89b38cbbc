// The sample world as a new client first hears of it: one creation record
// per replicated object, read back as the client reads it.
#include <gtest/gtest.h>

#include <map>

#include "net/file_ids/file_id_table.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "objects/instances/model_instance.h"
#include "objects/kinds/light_object.h"
#include "objects/models/model.h"
#include "server/manager/server_mgr.h"
#include "server/objects/server_obj_data.h"
#include "server/replication/object_replication.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"
#include "tools/net/replication_records.h"

namespace {

// Fills a replication table row for a client that has heard nothing yet, decodes the bytes written
// for it, and compares them with the server's own object ring. Both sides are keyed by object id,
// so the comparison does not depend on the order in which objects are written. The test runs no
// frame itself, so the objects are compared as loading left them.
TEST(SampleWorldReplication, ANewClientGetsEveryReplicatedObjectOnce) {
    ServerHarness harness;
    ScriptedServer script;
    ASSERT_TRUE(harness.MountSampleContent());
    ASSERT_TRUE(harness.MountModule(test_modules::kRecording));
    ASSERT_EQ(harness.StartLocal(), QV_OK);
    ASSERT_EQ(harness.LoadWorld("worlds\\sample"), QV_OK);
    CServerMgr& server = *harness.Server();
    CServerReplicationTable& table = *server.GetReplicationTable();

    std::map<std::uint16_t, CQVObject*> replicated;
    for (RingLink<CServerObjData>* link = server.GetObjectList().head.next; link != &server.GetObjectList().head;
         link = link->next) {
        CQVObject* const object = link->item->engineObject;
        if (object && sm_IsReplicated(*object)) replicated[object->objectId] = object;
    }
    ASSERT_FALSE(replicated.empty());

    const std::uint32_t row = table.AddClient(1, nullptr);
    CPacketWriter writer;
    ASSERT_TRUE(table.WriteClientUpdate(row, writer, 1 << 20));
    CPacketReader reader;
    reader.FromWriter(writer);
    reprec::ClientView view;
    view.local = true;
    reprec::UpdateMessage message;
    ASSERT_TRUE(reprec::DecodeUpdateLists(reader, view, message));
    // Bits left over would mean that the writer and the decoder disagree on the length of a
    // record.
    EXPECT_EQ(reader.GetBitsLeft(), 0u);

    std::map<std::uint16_t, const reprec::ObjectCreationRecord*> created;
    for (const reprec::UpdateElement& e : message.additions) {
        if (e.kind == 0) {
            // emplace gives false for an id already present, so a second creation record for one
            // object fails here; the size check below could not see it, as the map keeps one entry
            // per id.
            EXPECT_TRUE(created.emplace(e.objectCreation.objectId, &e.objectCreation).second);
        }
    }
    // Equal sizes together with every replicated id being found make the two sets the same, so a
    // record for an object that is not replicated fails as well.
    ASSERT_EQ(created.size(), replicated.size());
    for (const auto& [id, object] : replicated) {
        SCOPED_TRACE(id);
        const auto found = created.find(id);
        ASSERT_NE(found, created.end());
        const reprec::ObjectCreationRecord& record = *found->second;
        EXPECT_EQ(record.type, object->type);
        // A record may come without a position; only one with either bit of the mask set is held
        // to the object's place.
        if (record.change.bits & 0x0202) {
            EXPECT_EQ(record.change.position.value, object->pos);
        }
        if (const auto* const model = dynamic_cast<const CModelInstance*>(object)) {
            EXPECT_STREQ(GetFileIDTable().GetName(record.modelFiles.modelFile), model->GetModel()->name);
        }
        if (const auto* const light = dynamic_cast<const CLightObject*>(object)) {
            EXPECT_EQ(record.change.light.radius, light->lightRadius);
            EXPECT_EQ(record.change.light.lightType, light->lightType);
        }
    }
}

}  // namespace

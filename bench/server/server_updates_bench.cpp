// One server frame of updates for 8 remote clients in the sample world with
// 1,000 objects that travel unguaranteed, against the reference of writing
// the same fields (time headers, ids, section bits, packed positions,
// compressed rotations) straight into packets with the same packing
// routines and handing them to the same drivers. Also the bits sent per
// object record against the raw state of 240 bits.
#include <benchmark/benchmark.h>

#include "bench_times.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/timers/timer_node.h"
#include "net/manager/net_mgr.h"
#include "net/manager/net_settings.h"
#include "net/messages/message_hooks.h"
#include "net/messages/message_ids.h"
#include "net/messages/message_packing.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "qv_game_object.h"
#include "server/clients/client_states.h"
#include "server/clients/server_client.h"
#include "server/manager/server_mgr.h"
#include "server/objects/server_moves.h"
#include "server/objects/server_obj_data.h"
#include "server/replication/replication_bits.h"
#include "server/server_settings.h"
#include "server/updates/client_updates.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"
#include "tools/net/client_messages_writer.h"

namespace {

// Measures how long the server takes to send one frame of object changes to its clients, next to a
// hand-written loop that sends the same fields. The benchmarks share one World, built on first
// use, so clients, objects and the step counter carry over from one to the next. Each iteration
// moves every object and advances the clock with the timer paused, times the sending, then drains
// the clients untimed. BM_ServerUpdate also leaves its bits per record in a global, which main
// prints with the time ratios.
constexpr std::uint32_t kObjects = 1000;
constexpr std::uint32_t kClients = 8;
constexpr std::uint32_t kFrameMs = 50;
// The report divides by this, so its goal of 0.5x means at most 120 bits per record.
constexpr double kRawRecordBits = 240.0;

struct World {
    World() {
        ok = harness.MountSampleContent() && harness.MountModule(test_modules::kRecording) &&
             harness.StartLocal() == QV_OK;
        if (!ok) return;
        server = harness.Server();
        script.On("OnAddClient", [](const TestServerCall& call, std::uintptr_t*) {
            sm_FinishClientConnect(call.client);
            return false;
        });
        ClassData* const crate = server->GetClassMgr().FindClass("Crate");
        // The hook is set before any of the remote clients is added. It captures crate ahead of
        // the null check, which holds because LoadWorld and those clients come only after that
        // check.
        script.On("OnClientEnterWorld", [this, crate](const TestServerCall&, std::uintptr_t* result) {
            ObjectCreateInfo info;
            *result = reinterpret_cast<std::uintptr_t>(server->CreateObject(crate, info));
            return true;
        });
        ok = crate && harness.LoadWorld(kSampleWorld) == QV_OK;
        if (!ok) return;
        cv::PausePhysics = 1;
        cv::ForceRemote = 1;
        for (std::uint32_t i = 0; i < kClients; ++i) {
            harness.AddClient();
            harness.Frame(10);
        }
        // ForceRemote is on only while the clients are added; the loop below passes over any
        // client that is local.
        cv::ForceRemote = 0;
        for (const auto& fake : harness.Clients()) fake->Send(ConnectDataDesc({1}));
        harness.Frame(10);
        // The order matters: connect data, a frame to handle it, then WorldReady and three more
        // frames. Only clients that have reached kClientInWorld by then are collected.
        for (const auto& fake : harness.Clients()) fake->Send(EmptyMessageDesc(ClientMessageKind::WorldReady));
        for (int i = 0; i < 3; ++i) harness.Frame(10);
        for (RingLink<CServerClient>* link = server->GetClients().head.next; link != &server->GetClients().head;
             link = link->next) {
            if (link->item->state == kClientInWorld && !link->item->IsLocal()) clients.push_back(link->item);
        }
        ok = clients.size() == kClients;
        const CQVObject* const start = ServerHarness::FindNamed(*server, "PlayerStart");
        const QVVector centre = start ? start->pos : QVVector{};
        for (std::uint32_t i = 0; i < kObjects && ok; ++i) {
            ObjectCreateInfo info;
            info.objectType = OBJTYPE_LIGHT;
            info.flags = kObjVisible;
            // A grid 32 wide with 16 units between neighbours: object 33 stands at (16, 0, 16)
            // from the centre, object 999 at (112, 0, 496).
            info.pos = centre + QVVector(static_cast<float>(i % 32) * 16.0f, 0.0f, static_cast<float>(i / 32) * 16.0f);
            CGameObject* const game = server->CreateObject(crate, info);
            ok = game != nullptr;
            if (!ok) break;
            CQVObject* const object = game->engineObject;
            object->SetDims({8.0f, 8.0f, 8.0f});
            sm_GetServerData(*object)->netFlags = kNetPosUnguaranteed | kNetRotUnguaranteed;
            objects.push_back(object);
        }
        // Everyone has every object.
        for (int i = 0; i < 4; ++i) harness.Frame(kFrameMs);
        // Throws away what the setup frames sent, so that it does not count in the measured bits.
        Drain();
    }
    ~World() {
        cv::PausePhysics = 0;
        harness.Stop();
    }
    // The frame's moves, untimed: a step and a turn for every object.
    void Move() {
        // step keeps growing across benchmarks. The offset (sin, 0, cos) has length 1, so each
        // object moves one unit per frame in a heading that turns by 0.01 rad, and its rotation is
        // that same angle about the y axis: 1 rad at step 100.
        ++step;
        const float angle = 0.01f * static_cast<float>(step);
        for (CQVObject* object : objects) {
            sm_MoveObject(*object, object->pos + QVVector(std::sin(angle), 0.0f, std::cos(angle)), 0);
            object->SetRotation(QVRotation(0.0f, std::sin(angle * 0.5f), 0.0f, std::cos(angle * 0.5f)));
        }
    }
    // What the clients received: the update messages' bits.
    std::uint64_t Drain() {
        std::uint64_t bits = 0;
        for (const auto& fake : harness.Clients()) {
            // Pump has to come before the messages are read, and clearing them afterwards keeps
            // the next frame from counting them again. The lengths are those of whole messages,
            // not of the object records alone.
            fake->Pump();
            for (const std::uint8_t id : {STC_UPDATE, STC_UNGUARANTEED_UPDATE}) {
                for (const CPacketReader& packet : fake->Received(id)) bits += packet.GetLength();
            }
            fake->ClearReceived();
        }
        return bits;
    }

    ServerHarness harness;
    ScriptedServer script;
    CServerMgr* server = nullptr;
    std::vector<CServerClient*> clients;
    std::vector<CQVObject*> objects;
    std::uint32_t step = 0;
    bool ok = false;
};

World& TheWorld() {
    // Built on the first call and kept until the program ends, so the setup is paid once however
    // often the library reruns a benchmark.
    static World world;
    return world;
}

// Every completed run of BM_ServerUpdate overwrites this, so the last one stands; it stays 0 if
// that benchmark is left out or skipped.
double g_bitsPerRecord = 0.0;

void BM_ServerUpdate(benchmark::State& state) {
    World& world = TheWorld();
    if (!world.ok) {
        state.SkipWithError("the sample world did not start");
        return;
    }
    std::uint64_t bits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.Move();
        world.harness.Clock().AdvanceMs(kFrameMs);
        const std::uint32_t now = world.harness.Clock().NowMs();
        state.ResumeTiming();
        world.server->Update(false, now);
        state.PauseTiming();
        bits += world.Drain();
        state.ResumeTiming();
    }
    // Spread over every object and client of every frame: 10 iterations make 80,000 records, so
    // 8,000,000 bits would be 100 bits per record. The product is taken in double, so a long run
    // cannot wrap it.
    g_bitsPerRecord = static_cast<double>(bits) / (static_cast<double>(state.iterations()) * kObjects * kClients);
    state.counters["bits/record"] = g_bitsPerRecord;
}

// The clients' part of the frame alone: each client's updates, without the
// rest of the server frame (net manager, objects' pass, sound trackers).
void BM_ClientUpdatesOnly(benchmark::State& state) {
    World& world = TheWorld();
    if (!world.ok) {
        state.SkipWithError("the sample world did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        world.Move();
        world.harness.Clock().AdvanceMs(kFrameMs);
        state.ResumeTiming();
        for (CServerClient* client : world.clients) world.server->UpdateClient(*client);
        state.PauseTiming();
        world.Drain();
        state.ResumeTiming();
    }
}

// The same fields written straight, for every client.
void BM_DirectUpdate(benchmark::State& state) {
    World& world = TheWorld();
    if (!world.ok) {
        state.SkipWithError("the sample world did not start");
        return;
    }
    const MessageWorldHooks& hooks = msg_GetWorldHooks(MessageFamily::Server);
    for (auto _ : state) {
        state.PauseTiming();
        world.Move();
        world.harness.Clock().AdvanceMs(kFrameMs);
        const std::uint32_t now = world.harness.Clock().NowMs();
        state.ResumeTiming();
        for (CServerClient* client : world.clients) {
            // The writing sits inside the client loop, so the 1,000 records are packed 8 times a
            // frame, with nothing shared between clients.
            CPacketWriter guaranteed;
            guaranteed.WriteBits(STC_UPDATE, kMessageIdBits);
            sm_WriteTimeHeader(*world.server, guaranteed, now);
            CPacketWriter unguaranteed;
            unguaranteed.WriteBits(STC_UNGUARANTEED_UPDATE, kMessageIdBits);
            sm_WriteTimeHeader(*world.server, unguaranteed, now);
            for (const CQVObject* object : world.objects) {
                unguaranteed.WriteBits(object->objectId, 16);
                // The id and the section bits take 21 bits of each record, ahead of the packed
                // position and rotation.
                unguaranteed.WriteBits(0x06, 5);
                WritePackedWorldPos(unguaranteed, object->pos, hooks);
                WriteCompressedRotation(unguaranteed, object->rotation, msg_GetCompress());
            }
            CPacketReader packet;
            packet.FromWriter(unguaranteed);
            world.server->GetNetMgr().Send(packet, client->connection, 0);
            // Only the unguaranteed packet is sent. Using the other one's bit count keeps the
            // compiler from dropping the work of writing its header.
            benchmark::DoNotOptimize(guaranteed.GetBitCount());
        }
        state.PauseTiming();
        world.Drain();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ServerUpdate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientUpdatesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectUpdate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_Main(argc, argv, [](const TimeKeepingReporter& reporter) {
        // The divisor of both time ratios. The names looked up here have to match the registered
        // functions.
        const double direct = reporter.Time("BM_DirectUpdate");
        bench_PrintRatioLine("a frame of 8 clients' updates / the same fields written directly: %.2fx the time "
                             "(goal at most 2x; the clients' updates alone %.2fx); bits per object record / its raw "
                             "240: %.2fx (goal at most 0.5x)",
                             bench_TimeRatio(reporter.Time("BM_ServerUpdate"), direct),
                             bench_TimeRatio(reporter.Time("BM_ClientUpdatesOnly"), direct),
                             g_bitsPerRecord / kRawRecordBits);
    });
}

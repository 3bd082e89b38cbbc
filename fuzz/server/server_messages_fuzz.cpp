// Client-to-server packets over arbitrary bytes, from a connected fake
// client of a running local server whose game lets clients in and gives
// each an object: every packet goes through the server's frame (the packet
// pass, then the client pass). The bits of the input are the packet; an
// input whose last byte's low three bits are n drops the packet's last n
// bits. CTS_DISCONNECT is not sent: it would end the one connection, and a
// new server would unload the game module the fuzzer counts coverage in.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/messages/message_ids.h"
#include "net/packets/packet_writer.h"
#include "qv_game_object.h"
#include "server/clients/client_states.h"
#include "server/manager/server_mgr.h"
#include "tests/server/support/scripted_server.h"
#include "tests/server/support/server_harness.h"
#include "tools/net/client_messages_writer.h"

namespace {

struct Session {
    ServerHarness harness;
    ScriptedServer script;
    FakeClient* client = nullptr;
};

Session* g_session = nullptr;

// Started once: a server with the harness world running and one client
// connected, ended by the first exit handler to run, before the engine's
// own static objects go.
Session& Current() {
    if (g_session) return *g_session;
    char folder[4096] = "";
    if (!::getcwd(folder, sizeof(folder))) __builtin_trap();
    auto* const session = new Session();
    g_session = session;
    session->script.On("OnAddClient", [](const TestServerCall& call, std::uintptr_t*) {
        sm_FinishClientConnect(call.client);
        return false;
    });
    session->script.On("OnClientEnterWorld", [session](const TestServerCall&, std::uintptr_t* result) {
        CServerMgr* const server = session->harness.Server();
        ObjectCreateInfo info;
        *result = reinterpret_cast<std::uintptr_t>(server->CreateObject(server->GetClassMgr().FindClass("Crate"), info));
        return true;
    });
    if (!session->harness.MountModule(test_modules::kRecording) || session->harness.StartLocal() != QV_OK ||
        session->harness.LoadWorld(kHarnessWorld, kRunWorld) != QV_OK) {
        __builtin_trap();
    }
    session->client = &session->harness.AddClient();
    if (session->harness.Frame(10) != QV_OK || !session->client->IsConnected()) __builtin_trap();
    // The fuzzer goes on reading its corpus from the folder it started in.
    if (::chdir(folder) != 0) __builtin_trap();
    std::atexit([] {
        delete g_session;
        g_session = nullptr;
    });
    return *session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Session& session = Current();
    CPacketWriter writer;
    for (std::size_t i = 0; i < size; ++i) writer.WriteBits(data[i], 8);
    CPacketReader whole;
    whole.FromWriter(writer);
    const std::uint32_t bits = static_cast<std::uint32_t>(size * 8) - (data[size - 1] & 7u);
    const CPacketReader packet = CutPacket(whole, bits);
    CPacketReader id = packet;
    if (id.ReadBits(8) == CTS_DISCONNECT) return 0;
    if (!session.client->Send(packet)) __builtin_trap();
    if (session.harness.Frame(10) != QV_OK) __builtin_trap();
    session.client->ClearReceived();
    CServerMgr* const server = session.harness.Server();
    // The one connection keeps its one record.
    if (server->GetClients().count != 1 || !session.client->IsConnected()) __builtin_trap();
    return 0;
}

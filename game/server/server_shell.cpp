// The sample game's server shell: it lets every client in, gives each one
// entering the world a player, and drives the players from their input.
#include "game/server/content_offer.h"
#include "game/server/game_random.h"
#include "game/server/game_rules.h"
#include "game/server/movers.h"
#include "game/server/pickup.h"
#include "game/server/player.h"
#include "game/server/world_inventory.h"
#include "game/server/world_objects.h"
#include "qv_message.h"
#include "qv_server.h"
#include "qv_server_shell.h"

namespace game {

namespace {

class CGameServerShell final : public IServerShell {
public:
    const char* GetClassName() const override { return "CGameServerShell"; }
    QVResult OnServerInitialized() override { return Server() ? QV_OK : QV_ERROR; }
    void OnEndWorld() override {}
    void OnAddClient(CServerClient* client) override { OfferContent(client); }
    void OnRemoveClient(CServerClient* client) override { ForgetContentClient(client); }
    // The world's objects are made while it loads.
    void PreLoadWorld(bool) override { ForgetPlayerStart(); }
    void PreStartWorld() override {}
    // The world's objects are all made by now.
    void PostStartWorld() override { ReportMissingWorldParts(*Server()); }
    CGameObject* OnClientEnterWorld(CServerClient* client) override {
        if (CPlayer* const own = PlayerOf(client)) return own;
        return MakePlayer(client);
    }
    void OnClientExitWorld(CServerClient* client) override {
        // The engine lets go of the object; the player goes with its client.
        if (PlayerOf(client)) Server()->RemoveObject(Server()->GetClientObject(client));
    }
    void PreUpdate() override {}
    void Update(float seconds) override {
        IQVServer* const server = Server();
        if (!server->GetNextClient) return;
        for (CServerClient* client = server->GetNextClient(nullptr); client; client = server->GetNextClient(client)) {
            if (CPlayer* const player = PlayerOf(client)) player->Drive();
        }
        UpdateContentOffer();
        TickMovers(seconds);
        TickPickups();
    }
    void PostUpdate() override {}
    void OnMessage(CServerClient* client, IQVMessageReader* message) override {
        if (!message) return;
        const std::optional<PlayerInput> input = ReadPlayerInput(*message);
        CPlayer* const player = input ? PlayerOf(client) : nullptr;
        if (player) player->SetInput(*input);
    }
    void OnObjectMessage(CGameObject*, IQVMessageReader*) override {}
    void SRand(std::uint32_t seed) override { SeedGameRandom(seed); }
    QVResult ProcessPacket(IQVMessageReader*, std::uint32_t, std::uint32_t) override { return QV_OK; }
};

CGameServerShell g_shell;
QV_REGISTER_IMPL(g_shell, kServerShellName, kServerShellVersion);

}  // namespace

}  // namespace game

// The sample server's offer of its archives, over the engine's server and
// content transfer.
#include "game/server/content_offer.h"
#include "game/server/game_rules.h"
#include "qv_server.h"

namespace game {

namespace {

QV_HOLDER(IQVServerContentTransfer, g_contentTransfer, kServerContentTransferName, kContentTransferVersion);

// With no server, or one that leaves GetClientInfoFlags null, the client counts as remote.
bool IsLocalClient(CServerClient* client) {
    IQVServer* const server = Server();
    return server && server->GetClientInfoFlags && (server->GetClientInfoFlags(client) & kClientInfoLocal) != 0;
}

void FinishConnect(CServerClient* client) {
    if (IQVServer* const server = Server()) server->FinishClientConnect(client);
}

void Drop(CServerClient* client) {
    IQVServer* const server = Server();
    if (server && server->KickClient) server->KickClient(client);
}

// Built at the first call from one of the functions below, not at module load. The transfer
// pointer is handed over then and kept, and every later call reaches the same object, so its
// waiting and failed lists last from frame to frame.
ContentOffer& Offer() {
    static ContentOffer offer(g_contentTransfer, {IsLocalClient, FinishConnect, Drop});
    return offer;
}

}  // namespace

void OfferContent(CServerClient* client) { Offer().OnAddClient(client); }
void ForgetContentClient(CServerClient* client) { Offer().OnRemoveClient(client); }
void UpdateContentOffer() { Offer().Update(); }

}  // namespace game

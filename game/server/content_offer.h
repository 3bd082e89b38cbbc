// Archives for joining clients: a remote client is told which archives the
// server runs on and enters the game only once it reports that it holds
// them all, fetching what it lacked from the server. A client that cannot
// get them is dropped.
#pragma once

#include <cstdint>
#include <vector>

#include "qv_content_transfer.h"

class CServerClient;

namespace game {

// What the offer needs of the server, so it can be driven without one.
struct ContentOfferHooks {
    bool (*isLocal)(CServerClient* client) = nullptr;
    void (*finishConnect)(CServerClient* client) = nullptr;
    void (*drop)(CServerClient* client) = nullptr;
};

class ContentOffer final : public IServerContentTransferNotify {
public:
    ContentOffer(IQVServerContentTransfer* transfer, const ContentOfferHooks& hooks);
    // The engine's manager outlives the module: it must not keep calling us.
    ~ContentOffer();
    ContentOffer(const ContentOffer&) = delete;
    ContentOffer& operator=(const ContentOffer&) = delete;

    void OnAddClient(CServerClient* client);
    void OnRemoveClient(CServerClient* client);
    // Once a server frame: moves every running transfer on and drops the
    // clients whose transfer failed or fell silent.
    void Update();
    bool IsWaiting(CServerClient* client) const;

    void OnProgress(CServerClient*, const char*, std::uint32_t, std::uint32_t, float) override {}
    void OnFileSent(CServerClient*, const char*, std::uint32_t, float) override {}
    void OnListSent(CServerClient*) override {}
    void OnClientDone(CServerClient* client) override;
    void OnStatus(CServerClient* client, std::uint32_t code) override;

private:
    bool Prepare();
    void Forget(CServerClient* client);

    IQVServerContentTransfer* transfer_;
    ContentOfferHooks hooks_;
    bool prepared_ = false;
    std::vector<CServerClient*> waiting_;
    // Dropped at the next update, never from inside the manager's own calls.
    std::vector<CServerClient*> failed_;
};

// The module's own offer over the engine's server and content transfer.
void OfferContent(CServerClient* client);
void ForgetContentClient(CServerClient* client);
void UpdateContentOffer();

}  // namespace game

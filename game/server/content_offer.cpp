#include "game/server/content_offer.h"

#include <algorithm>
#include <utility>


namespace game {

namespace {

// A transfer whose client has sent nothing for this long is given up.
constexpr std::uint32_t kTransferTimeoutMs = 30000;
// Bits per second shared by all transfers; each also keeps to its client's
// own bandwidth.
constexpr std::uint32_t kTotalRate = 16u * 1000u * 1000u;
constexpr std::uint32_t kClientBandwidthRate = 0xFFFFFFFFu;
// Server-to-client completion and client events (the list, done, status).
constexpr std::uint32_t kNotifyMask = 2 | 4;

bool Contains(const std::vector<CServerClient*>& clients, CServerClient* client) {
    return std::find(clients.begin(), clients.end(), client) != clients.end();
}

}  // namespace

ContentOffer::ContentOffer(IQVServerContentTransfer* transfer, const ContentOfferHooks& hooks)
    : transfer_(transfer), hooks_(hooks) {}

ContentOffer::~ContentOffer() {
    if (transfer_ && prepared_) transfer_->SetNotify(nullptr, 0);
}

bool ContentOffer::Prepare() {
    if (prepared_) return true;
    ServerContentSettings settings{};
    settings.timeoutMs = kTransferTimeoutMs;
    settings.transfersEnabled = 1;
    settings.perClientRate = kClientBandwidthRate;
    settings.totalRate = kTotalRate;
    if (transfer_->SetSources(&settings) != QV_OK) return false;
    transfer_->SetNotify(this, kNotifyMask);
    // An archive that could not be copied still gets its entry; a client
    // asking for it is told the copy is missing.
    transfer_->PrepareFiles(true);
    prepared_ = true;
    return true;
}

void ContentOffer::OnAddClient(CServerClient* client) {
    // A client in this process shares the server's archives.
    const bool local = hooks_.isLocal && hooks_.isLocal(client);
    if (!local && transfer_ && Prepare() && !Contains(waiting_, client)) {
        waiting_.push_back(client);
        if (transfer_->SendFileList(client) == QV_OK) return;
        Forget(client);
    }
    // Without a list to send, the client loads what it has.
    hooks_.finishConnect(client);
}

void ContentOffer::OnRemoveClient(CServerClient* client) {
    if (transfer_ && IsWaiting(client)) transfer_->CancelTransfer(client);
    Forget(client);
    std::erase(failed_, client);
}

void ContentOffer::Update() {
    if (!transfer_) return;
    for (CServerClient* const client : std::vector<CServerClient*>(waiting_)) {
        const QVResult result = transfer_->Update(client);
        if (result != QV_OK && !Contains(failed_, client)) failed_.push_back(client);
    }
    for (CServerClient* const client : std::exchange(failed_, {})) {
        if (!IsWaiting(client)) continue;
        transfer_->CancelTransfer(client);
        Forget(client);
        hooks_.drop(client);
    }
}

bool ContentOffer::IsWaiting(CServerClient* client) const { return Contains(waiting_, client); }

void ContentOffer::OnClientDone(CServerClient* client) {
    // A second "done", or one from a client never asked, admits nobody twice.
    if (!IsWaiting(client) || Contains(failed_, client)) return;
    Forget(client);
    hooks_.finishConnect(client);
}

void ContentOffer::OnStatus(CServerClient* client, std::uint32_t) {
    if (IsWaiting(client) && !Contains(failed_, client)) failed_.push_back(client);
}

void ContentOffer::Forget(CServerClient* client) { std::erase(waiting_, client); }

}  // namespace game

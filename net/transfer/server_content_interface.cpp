// "IQVServerContentTransfer.Default": the server content-transfer manager as
// the game reaches it, with the game's client handles turned into the
// server's client records.
#include "core/memory/mem.h"
#include "net/transfer/server_content_mgr.h"
#include "qv_content_transfer.h"

namespace {

ContentClientLookup g_lookup = nullptr;

// Checks both pointers before calling, so the callback never sees a null handle. A null result
// stands for an unknown client, which the callers below turn into QV_INVALIDPARAMS.
IContentTransferClient* Lookup(CServerClient* client) { return g_lookup && client ? g_lookup(client) : nullptr; }

// Holds no state of its own: the work goes to the one manager GetServerContentMgr returns, and the
// calls that take a client translate its handle first.
class CQVServerContentTransfer final : public IQVServerContentTransfer {
public:
    const char* GetClassName() const override { return "IQVServerContentTransfer"; }

    QVResult SetNotify(IServerContentTransferNotify* notify, std::uint32_t eventMask) override {
        GetServerContentMgr().SetNotify(notify, eventMask);
        return QV_OK;
    }
    QVResult SetSources(const ServerContentSettings* settings) override {
        if (!settings) return QV_INVALIDPARAMS;
        GetServerContentMgr().SetSources(*settings);
        return QV_OK;
    }
    QVResult SendFileList(CServerClient* client) override {
        IContentTransferClient* const record = Lookup(client);
        return record ? GetServerContentMgr().SendFileList(record) : QV_INVALIDPARAMS;
    }
    QVResult ProcessClientMessage(CServerClient* client, CPacketReader* message) override {
        IContentTransferClient* const record = Lookup(client);
        // Only bad arguments are reported here. The manager's handler returns nothing, so a
        // message it refuses still gives QV_OK.
        if (!record || !message) return QV_INVALIDPARAMS;
        GetServerContentMgr().ProcessClientMessage(record, *message);
        return QV_OK;
    }
    // Must be called repeatedly for a client with a transfer, since each call sends at most one
    // chunk. A client without one gets QV_OK.
    QVResult Update(CServerClient* client) override {
        IContentTransferClient* const record = Lookup(client);
        return record ? GetServerContentMgr().Update(record) : QV_INVALIDPARAMS;
    }
    QVResult CancelTransfer(CServerClient* client) override {
        IContentTransferClient* const record = Lookup(client);
        if (!record) return QV_INVALIDPARAMS;
        // Cancelling with no transfer running does nothing and still gives QV_OK.
        GetServerContentMgr().CancelTransfer(record);
        return QV_OK;
    }
    QVResult PrepareFiles(bool writeCopies) override { return GetServerContentMgr().PrepareFiles(writeCopies); }
};

CQVServerContentTransfer g_serverContentTransfer;
QV_REGISTER_IMPL(g_serverContentTransfer, kServerContentTransferName, kContentTransferVersion);

}  // namespace

void SetContentClientLookup(ContentClientLookup lookup) { g_lookup = lookup; }

// "IQVClientContentTransfer.Default": the client content-transfer manager as
// the game reaches it.
#include "net/transfer/client_content_mgr.h"
#include "qv_content_transfer.h"

namespace {

// Holds no state of its own: each call goes to the single manager from GetClientContentMgr, so
// code that uses that manager directly sees the same downloads.
class CQVClientContentTransfer final : public IQVClientContentTransfer {
public:
    const char* GetClassName() const override { return "IQVClientContentTransfer"; }

    QVResult SetNotify(IClientContentTransferNotify* notify, std::uint32_t eventMask) override {
        GetClientContentMgr().SetNotify(notify, eventMask);
        return QV_OK;
    }
    // Null settings leave the earlier ones in force, and the caller still gets QV_OK.
    QVResult SetDownloadFolder(const ClientDownloadSettings* settings) override {
        if (settings) GetClientContentMgr().SetDownloadFolder(*settings);
        return QV_OK;
    }
    // QV_OK says only that the call was passed on; a list that was refused or a download that
    // failed is reported through the notify's OnStatus instead.
    QVResult ProcessMessage(CPacketReader* message) override {
        if (message) GetClientContentMgr().ProcessMessage(*message);
        return QV_OK;
    }
    QVResult Update() override {
        GetClientContentMgr().Update();
        return QV_OK;
    }
    QVResult CancelCurrent() override {
        GetClientContentMgr().CancelCurrent();
        return QV_OK;
    }
    QVResult CancelAll() override {
        GetClientContentMgr().CancelAll();
        return QV_OK;
    }
    QVResult CountMissingFiles(const ContentFileRecord* records, std::uint32_t count, bool* missing,
                               std::uint64_t* size) override {
        GetClientContentMgr().CountMissingFiles(records, count, missing, size);
        return QV_OK;
    }
};

// Constructing this object does not create the manager, which is built on the first call to
// GetClientContentMgr.
CQVClientContentTransfer g_clientContentTransfer;
QV_REGISTER_IMPL(g_clientContentTransfer, kClientContentTransferName, kContentTransferVersion);

}  // namespace

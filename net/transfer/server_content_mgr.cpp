/*
 * Offers the server's archives to clients and sends the files they ask for. A request that passes
 * the checks becomes a send task in transfers_, and Update for that client then moves the task on
 * and removes it once it is done or has failed. Adding or removing a task divides the total rate
 * again among those left. Transfers are off until SetSources turns them on, nothing is sent
 * without a net manager, and the list can only go out when entries_ covers the enumerated
 * archives.
 */
#include "net/transfer/server_content_mgr.h"

#include <cstring>

#include "core/base/strings.h"
#include "core/errors/error_report.h"
#include "core/os/os_time.h"
#include "files/manager/file_mgr.h"
#include "net/manager/net_conn.h"
#include "net/manager/net_mgr.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "net/transfer/transfer_client.h"
#include "net/transfer/transfer_messages.h"

namespace {

constexpr std::uint32_t kGuaranteed = 1;
// As a per-client rate this means the connection's own bandwidth. Being the largest 32-bit value,
// it also never lowers the share worked out in ShareRate.
constexpr std::uint32_t kUseConnectionBandwidth = 0xFFFFFFFFu;

// Notify mask bits of each call.
constexpr std::uint32_t kMaskProgress = 1;
constexpr std::uint32_t kMaskFileSent = 2;
// Wants accepts any shared bit, so an event mask of 4 turns on the list, client-done and status
// calls but neither progress nor file-sent.
constexpr std::uint32_t kMaskListSent = 1 | 4;
constexpr std::uint32_t kMaskClientDone = 2 | 4;
constexpr std::uint32_t kMaskStatus = 1 | 2 | 4;

ArchiveRecordList EnumerateArchives(CFileMgr& files) {
    ArchiveRecordList archives;
    files.EnumArchives(&AddArchiveRecord, &archives);
    return archives;
}

void Send(CNetMgr* netMgr, IContentTransferClient* client, CPacketWriter& writer) {
    CPacketReader packet;
    packet.FromWriter(writer);
    if (netMgr && client) netMgr->Send(packet, client->GetConnection(), kGuaranteed);
}

}  // namespace

bool CServerContentMgr::MakeCopyPath(const ArchiveRecord& archive, char* buffer, std::size_t size) {
    char folder[kOsMaxPath];
    if (!MakeGuidFolderPath(folder, sizeof(folder), archive.id, kCompressedArchiveFolder)) return false;
    const char* const name = ArchiveBaseName(archive.path);
    // The >= keeps room for the terminator: a folder of 40 characters and a name of 20 need a
    // buffer of at least 61.
    if (!IsSafeArchiveName(name) || std::strlen(folder) + std::strlen(name) >= size) {
        if (size) buffer[0] = '\0';
        return false;
    }
    SafeSprintf(buffer, size, "%s%s", folder, name);
    return true;
}

CServerContentMgr::CServerContentMgr(CFileMgr& files) : files_(files) {}

CServerContentMgr::~CServerContentMgr() = default;

void CServerContentMgr::SetNotify(IServerContentTransferNotify* notify, std::uint32_t eventMask) {
    // Kept as a plain pointer and not owned, so it must stay valid until replaced. Null turns the
    // reports off.
    notify_ = notify;
    eventMask_ = eventMask;
}

// Replaces the earlier settings as a whole. Running tasks keep their present rate until a transfer
// is added or removed, because the rate is not shared out again here.
void CServerContentMgr::SetSources(const ServerContentSettings& settings) {
    sources_.clear();
    statusText_.clear();
    timeoutMs_ = settings.timeoutMs;
    transfersEnabled_ = settings.transfersEnabled != 0;
    perClientRate_ = settings.perClientRate;
    totalRate_ = settings.totalRate;
    // A null array gives no sources whatever the count says; a null element becomes an empty
    // string, as std::string cannot be built from null.
    for (std::uint32_t i = 0; settings.sources && i < settings.sourceCount; ++i) {
        sources_.emplace_back(settings.sources[i] ? settings.sources[i] : "");
    }
    if (settings.statusText) statusText_ = settings.statusText;
}

const CServerContentMgr::CompressedEntry* CServerContentMgr::FindEntry(const std::uint8_t id[kArchiveIdSize]) const {
    for (const CompressedEntry& entry : entries_) {
        if (std::memcmp(entry.id, id, kArchiveIdSize) == 0) return &entry;
    }
    return nullptr;
}

QVResult CServerContentMgr::SendFileList(IContentTransferClient* client) {
    if (!client) return QV_ERROR;
    ArchiveRecordList list;
    for (const ArchiveRecord& archive : EnumerateArchives(files_)) {
        const CompressedEntry* const entry = FindEntry(archive.id);
        // One archive without an entry refuses the whole list, transferable or not, because its
        // crc and transfer size below come from the entry.
        if (!entry) return QV_ERROR;
        ArchiveRecord sent = archive;
        // Clients learn names, never where the server keeps its files.
        SafeStrcpy(sent.path, ArchiveBaseName(archive.path), sizeof(sent.path));
        sent.crc = entry->crc;
        sent.transferSize = entry->transferSize;
        list.push_back(sent);
    }
    CPacketWriter writer;
    if (!WriteContentList(writer, list, sources_)) {
        sys_DebugPrint("Content transfer: the archive list (%u archives, %u sources) does not fit its message",
                       static_cast<unsigned>(list.size()), static_cast<unsigned>(sources_.size()));
        return QV_ERROR;
    }
    Send(netMgr_, client, writer);
    if (Wants(kMaskListSent)) notify_->OnListSent(client->GetHandle());
    return QV_OK;
}

void CServerContentMgr::ProcessClientMessage(IContentTransferClient* client, CPacketReader& message) {
    if (!client) return;
    // Matches no sub-type handled below. A message that ends before its sub-type leaves this value
    // in place and so is reported as a failure.
    std::uint8_t subType = 0xFF;
    ReadContentSubType(message, &subType);
    if (subType == kContentRequest) {
        HandleFileRequest(client, message);
    } else if (subType == kContentDone) {
        if (Wants(kMaskClientDone)) notify_->OnClientDone(client->GetHandle());
    } else if (Wants(kMaskStatus)) {
        notify_->OnStatus(client->GetHandle(), kStatusServerFailure);
    }
}

void CServerContentMgr::HandleFileRequest(IContentTransferClient* client, CPacketReader& message) {
    ContentRequestMessage request;
    if (!transfersEnabled_ || !ReadContentRequest(message, &request)) {
        SendStatus(client, kStatusNotOffered);
        return;
    }
    const ArchiveRecordList archives = EnumerateArchives(files_);
    const ArchiveRecord* offered = nullptr;
    for (const ArchiveRecord& archive : archives) {
        // An archive that is not transferable is passed over, so asking for it gets the same
        // answer as an unknown id.
        if (archive.transferable && std::memcmp(archive.id, request.id, kArchiveIdSize) == 0) {
            offered = &archive;
            break;
        }
    }
    if (!offered) {
        SendStatus(client, kStatusNotOffered);
        return;
    }
    CNetConn* const connection = client->GetConnection();
    // Only the task's starting rate: AddTransfer shares the total out again at once, and SetRate
    // then replaces this value.
    const std::uint32_t rate =
        perClientRate_ == kUseConnectionBandwidth && connection ? connection->GetBandwidth() : perClientRate_;
    char copyPath[kOsMaxPath];
    std::uint64_t copySize = 0;
    // Checked before the client's old task is removed, so a refused request leaves a running
    // transfer alone.
    if (!MakeCopyPath(*offered, copyPath, sizeof(copyPath)) || !os_GetFileSize(copyPath, &copySize)) {
        SendStatus(client, kStatusNoCopy);
        return;
    }
    // One transfer per client: a second request replaces the first, whose
    // task would otherwise keep the connection throttled.
    RemoveTransfer(client).reset();
    if (!netMgr_) return;
    QVOwned<CFileSendTask> task = qv_MakeOwned<CFileSendTask>(*netMgr_, client, copyPath, copySize, rate);
    if (!task) return;
    // Added even when the open fails: the next update reports it.
    task->Open(request.offset);
    AddTransfer(std::move(task));
}

void CServerContentMgr::SendStatus(IContentTransferClient* client, std::uint8_t code) {
    CPacketWriter writer;
    WriteContentStatus(writer, code, statusText_.c_str());
    Send(netMgr_, client, writer);
    if (Wants(kMaskStatus)) notify_->OnStatus(client->GetHandle(), code);
}

void CServerContentMgr::AddTransfer(QVOwned<CFileSendTask> task) {
    transfers_.push_back(std::move(task));
    ShareRate();
}

// Moves the task out before erasing its slot, so it outlives the erase and the caller decides when
// it is destroyed. The rate is shared after the erase, so only the remaining tasks are counted and
// changed. A client without a task gives an empty owner.
QVOwned<CFileSendTask> CServerContentMgr::RemoveTransfer(const IContentTransferClient* client) {
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
        if ((*it)->GetClient() != client) continue;
        QVOwned<CFileSendTask> task = std::move(*it);
        transfers_.erase(it);
        ShareRate();
        if (task->GetClient()) task->GetClient()->MarkBandwidthsChanged();
        return task;
    }
    return QVOwned<CFileSendTask>();
}

void CServerContentMgr::ShareRate() {
    if (transfers_.empty()) return;
    // With a total of 90000 and a per-client limit of 50000, three tasks get 30000 each, two get
    // 45000, and a single one is held to 50000. The check above keeps the division from meeting a
    // zero count.
    const std::uint32_t share = totalRate_ / static_cast<std::uint32_t>(transfers_.size());
    const std::uint32_t rate = share < perClientRate_ ? share : perClientRate_;
    for (const QVOwned<CFileSendTask>& task : transfers_) task->SetRate(rate);
}

CFileSendTask* CServerContentMgr::FindTransfer(const IContentTransferClient* client) const {
    for (const QVOwned<CFileSendTask>& task : transfers_) {
        if (task->GetClient() == client) return task.get();
    }
    return nullptr;
}

QVResult CServerContentMgr::Update(IContentTransferClient* client) {
    CFileSendTask* const task = FindTransfer(client);
    if (!task) return QV_OK;
    task->UpdateRateWindow(os_GetTimeMS());
    task->Think();
    // Think may just have changed the state, so a task that sent its last chunk is finished off in
    // this same call.
    switch (task->GetState()) {
        case kTaskRunning: {
            if (Wants(kMaskProgress)) {
                notify_->OnProgress(client->GetHandle(), task->GetFileName(), task->GetBytesDone(),
                                    task->GetTotalSize(), task->GetRate());
            }
            CNetConn* const connection = client->GetConnection();
            // The timeout is only reported. The task stays in transfers_ and keeps its share of
            // the rate until the transfer is cancelled.
            if (connection && connection->GetTimeSinceLastReceive() > timeoutMs_) return kContentTransferTimedOut;
            return QV_OK;
        }
        case kTaskDone: {
            // Held here because the report below still reads the task's name and counters; the raw
            // pointer from FindTransfer must not be used once this owner goes.
            QVOwned<CFileSendTask> done = RemoveTransfer(client);
            if (Wants(kMaskFileSent)) {
                notify_->OnFileSent(client->GetHandle(), done->GetFileName(), done->GetBytesDone(), done->GetRate());
            }
            return QV_OK;
        }
        case kTaskFailed:
            RemoveTransfer(client).reset();
            if (Wants(kMaskStatus)) notify_->OnStatus(client->GetHandle(), kStatusServerFailure);
            return QV_ERROR;
        default:
            return QV_OK;
    }
}

void CServerContentMgr::CancelTransfer(IContentTransferClient* client) { RemoveTransfer(client).reset(); }

CServerContentMgr& GetServerContentMgr() {
    static CServerContentMgr manager(GetFileMgr());
    return manager;
}

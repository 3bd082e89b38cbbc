// The server side of content transfer: gzip copies of the transferable
// archives, the archive list for joining clients, one send task per client
// with the total rate shared among the running ones, and reports to the
// game's notify object. A task uses its client's record and connection, so
// the server cancels a client's transfer before that record goes. Main
// thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/owned.h"
#include "net/transfer/archive_record.h"
#include "net/transfer/transfer_task.h"
#include "qv_content_transfer.h"

class CFileMgr;
class CNetMgr;
class CPacketReader;
class IContentTransferClient;

// Where the compressed copies live, below the working folder.
inline constexpr const char* kCompressedArchiveFolder = "Custom\\CompressedArch\\";

class CServerContentMgr {
public:
    explicit CServerContentMgr(CFileMgr& files);
    ~CServerContentMgr();
    CServerContentMgr(const CServerContentMgr&) = delete;
    CServerContentMgr& operator=(const CServerContentMgr&) = delete;

    // The server's net manager, set by the server while it runs.
    void SetNetMgr(CNetMgr* netMgr) { netMgr_ = netMgr; }
    void SetNotify(IServerContentTransferNotify* notify, std::uint32_t eventMask);
    void SetSources(const ServerContentSettings& settings);
    QVResult SendFileList(IContentTransferClient* client);
    void ProcessClientMessage(IContentTransferClient* client, CPacketReader& message);
    QVResult Update(IContentTransferClient* client);
    void CancelTransfer(IContentTransferClient* client);
    QVResult PrepareFiles(bool writeCopies);

    // The copy of an archive: the folder above + its id's digits + "\" +
    // the archive's base name.
    static bool MakeCopyPath(const ArchiveRecord& archive, char* buffer, std::size_t size);

    std::uint32_t GetTransferCount() const { return static_cast<std::uint32_t>(transfers_.size()); }
    CFileSendTask* FindTransfer(const IContentTransferClient* client) const;

    struct CompressedEntry {
        std::uint8_t id[kArchiveIdSize];
        std::uint32_t crc;
        std::uint64_t transferSize;
    };
    const std::vector<CompressedEntry>& GetEntries() const { return entries_; }

private:
    const CompressedEntry* FindEntry(const std::uint8_t id[kArchiveIdSize]) const;
    void HandleFileRequest(IContentTransferClient* client, CPacketReader& message);
    void SendStatus(IContentTransferClient* client, std::uint8_t code);
    void AddTransfer(QVOwned<CFileSendTask> task);
    // Takes the client's task out of the sharing; the caller lets it go.
    QVOwned<CFileSendTask> RemoveTransfer(const IContentTransferClient* client);
    void ShareRate();
    bool PrepareArchive(const ArchiveRecord& archive, bool writeCopies);
    bool Wants(std::uint32_t bits) const { return notify_ && (eventMask_ & bits) != 0; }

    CFileMgr& files_;
    CNetMgr* netMgr_ = nullptr;
    std::uint32_t timeoutMs_ = 0;
    bool transfersEnabled_ = false;
    std::uint32_t perClientRate_ = 0;
    std::uint32_t totalRate_ = 0;
    std::vector<std::string> sources_;
    std::u16string statusText_;
    std::vector<CompressedEntry> entries_;
    std::vector<QVOwned<CFileSendTask>> transfers_;
    IServerContentTransferNotify* notify_ = nullptr;
    std::uint32_t eventMask_ = 0;
};

CServerContentMgr& GetServerContentMgr();

// How the game's client handles reach the server's client records; set by
// the server. Without it the game-facing interface refuses every client.
using ContentClientLookup = IContentTransferClient* (*)(CServerClient* client);
void SetContentClientLookup(ContentClientLookup lookup);

// The client side of content transfer: from the server's archive list it
// works out what is missing, downloads each missing archive in turn (from
// the web sources when allowed, else from the server), turns the download
// into the archive a slice per update, checks its size and CRC-32, mounts
// the downloads and tells the server it has everything. Everything in the
// list is untrusted: names are plain base names or the list is refused, the
// download limit bounds both what is fetched and what it unpacks to,
// downloads are bounded by the sizes the list announced, an archive in the
// download folder counts only when it matches the list, and nothing is
// mounted before it passed its check. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory/owned.h"
#include "core/os/os_path.h"
#include "net/transfer/archive_record.h"
#include "net/transfer/download_inflater.h"
#include "net/transfer/transfer_task.h"
#include "platform/http/http_client.h"
#include "qv_content_transfer.h"

class CFileMgr;
class CNetConn;
class CNetMgr;
class CPacketReader;

inline constexpr const char* kDownloadTempSuffix = ".download.tmp";
// What one update unpacks of a finished download.
inline constexpr std::uint64_t kInflateSliceBytes = 1u << 20;

// What the client manager needs of the client: set by the client while a
// session runs.
class IClientContentHost {
public:
    virtual CNetMgr* GetNetMgr() = 0;
    virtual CNetConn* GetServerConnection() = 0;
    // Lets resources be looked up again in the new search order.
    virtual void FreeUnusedResources() = 0;

protected:
    ~IClientContentHost() = default;
};

class CClientContentMgr {
public:
    explicit CClientContentMgr(CFileMgr& files);
    ~CClientContentMgr();
    CClientContentMgr(const CClientContentMgr&) = delete;
    CClientContentMgr& operator=(const CClientContentMgr&) = delete;

    void SetHost(IClientContentHost* host) { host_ = host; }
    IClientContentHost* GetHost() const { return host_; }
    // Time-outs and redirects of web downloads.
    void SetHttpLimits(const HttpTransferLimits& limits) { httpLimits_ = limits; }
    void SetNotify(IClientContentTransferNotify* notify, std::uint32_t eventMask);
    // One leading '\' of the folder goes, and a '\' ends it.
    void SetDownloadFolder(const ClientDownloadSettings& settings);
    void ProcessMessage(CPacketReader& message);
    void Update();
    void CancelCurrent();
    void CancelAll();
    void CountMissingFiles(const ContentFileRecord* records, std::uint32_t count, bool* missing,
                           std::uint64_t* size) const;

    const char* GetDownloadFolder() const { return settings_.downloadFolder; }
    CFileTransferTask* GetCurrentTask() const { return task_.get(); }
    // A finished download is being unpacked.
    bool IsUnpacking() const { return inflater_ != nullptr; }
    const ArchiveRecordList& GetOffered() const { return offered_; }
    // The id folder + name, and the download file, of an archive.
    bool MakeFinalPath(const ArchiveRecord& record, char* buffer, std::size_t size) const;
    bool MakeTempPath(const ArchiveRecord& record, char* buffer, std::size_t size) const;

private:
    void HandleFileList(CPacketReader& message);
    void HandleStatus(CPacketReader& message);
    // Present when mounted, or when the download folder holds it with the
    // list's size and CRC-32 (`cached` then).
    bool CheckLocalFiles(const ArchiveRecord& record, bool* cached) const;
    void StartNextDownload();
    // Starts unpacking the finished download and runs the first slice.
    void FinishFile(const ArchiveRecord& record);
    void ContinueUnpacking();
    void StopUnpacking();
    void DeleteOtherDownloads(const char* keep) const;
    // False (everything mounted here unmounted again, the file that failed
    // removed) when a checked archive does not mount.
    bool MountDownloads();
    void SendDone();
    // Ends the run of the last list: its task and its mounted trees. True
    // when a tree was unmounted.
    bool Reset();
    void ReportStatus(std::uint32_t code, const char16_t* text);
    bool Wants(std::uint32_t bits) const { return notify_ && (eventMask_ & bits) != 0; }

    CFileMgr& files_;
    IClientContentHost* host_ = nullptr;
    HttpTransferLimits httpLimits_;
    IClientContentTransferNotify* notify_ = nullptr;
    std::uint32_t eventMask_ = 0;
    ClientDownloadSettings settings_ = {};
    ArchiveRecordList offered_;
    // Per offered archive: its file in the download folder passed the check.
    std::vector<bool> checked_;
    ArchiveRecordList downloads_;
    std::size_t current_ = 0;
    std::vector<std::string> sources_;
    std::size_t source_ = 0;
    QVOwned<CFileTransferTask> task_;
    bool taskIsHttp_ = false;
    char tempPath_[kOsMaxPath] = {};
    QVOwned<CDownloadInflater> inflater_;
    char inflatePath_[kOsMaxPath] = {};
    // Counts ended runs: a notify call may end the run it reports on.
    std::uint32_t run_ = 0;
};

CClientContentMgr& GetClientContentMgr();

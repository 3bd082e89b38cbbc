#include "net/transfer/client_content_mgr.h"

#include <cstring>

#include "core/base/strings.h"
#include "core/os/os_find.h"
#include "core/os/os_time.h"
#include "files/manager/file_mgr.h"
#include "net/manager/net_mgr.h"
#include "net/packets/packet_reader.h"
#include "net/packets/packet_writer.h"
#include "net/transfer/http_download_task.h"
#include "net/transfer/transfer_messages.h"

namespace {

constexpr std::uint32_t kGuaranteed = 1;

constexpr std::uint32_t kMaskProgress = 1 | 2;
constexpr std::uint32_t kMaskFileReceived = 4;
constexpr std::uint32_t kMaskStarting = 1 | 4;
constexpr std::uint32_t kMaskAllDone = 2 | 4;
constexpr std::uint32_t kMaskStatus = 1 | 2 | 4;

constexpr const char* kInflateSuffix = ".inflating";

bool IdPresentIn(CFileMgr& files, const std::uint8_t id[kArchiveIdSize]) {
    ArchiveRecordList mounted;
    files.EnumArchives(&AddArchiveRecord, &mounted);
    for (const ArchiveRecord& archive : mounted) {
        if (std::memcmp(archive.id, id, kArchiveIdSize) == 0) return true;
    }
    return false;
}

}  // namespace

CClientContentMgr::CClientContentMgr(CFileMgr& files) : files_(files) {}

CClientContentMgr::~CClientContentMgr() = default;

void CClientContentMgr::SetNotify(IClientContentTransferNotify* notify, std::uint32_t eventMask) {
    notify_ = notify;
    eventMask_ = eventMask;
}

void CClientContentMgr::SetDownloadFolder(const ClientDownloadSettings& settings) {
    settings_ = settings;
    char given[kOsMaxPath];
    SafeStrcpy(given, settings.downloadFolder, sizeof(given));
    const char* folder = given[0] == '\\' ? given + 1 : given;
    SafeStrcpy(settings_.downloadFolder, folder, sizeof(settings_.downloadFolder));
    const std::size_t length = std::strlen(settings_.downloadFolder);
    // An empty folder stays the working folder rather than becoming the root.
    if (length > 0 && settings_.downloadFolder[length - 1] != '\\' && settings_.downloadFolder[length - 1] != '/') {
        SafeStrcat(settings_.downloadFolder, "\\", sizeof(settings_.downloadFolder));
    }
}

bool CClientContentMgr::MakeFinalPath(const ArchiveRecord& record, char* buffer, std::size_t size) const {
    char folder[kOsMaxPath];
    if (!IsSafeArchiveName(record.path) ||
        !MakeGuidFolderPath(folder, sizeof(folder), record.id, settings_.downloadFolder) ||
        std::strlen(folder) + std::strlen(record.path) >= size) {
        if (size) buffer[0] = '\0';
        return false;
    }
    SafeSprintf(buffer, size, "%s%s", folder, record.path);
    return true;
}

bool CClientContentMgr::MakeTempPath(const ArchiveRecord& record, char* buffer, std::size_t size) const {
    char digits[kGuidDigits + 1];
    FormatGuid(digits, sizeof(digits), record.id);
    const int written = SafeSprintf(buffer, size, "%s%s%s", settings_.downloadFolder, digits, kDownloadTempSuffix);
    if (written < 0 || static_cast<std::size_t>(written) >= size) {
        if (size) buffer[0] = '\0';
        return false;
    }
    return true;
}

void CClientContentMgr::ReportStatus(std::uint32_t code, const char16_t* text) {
    if (Wants(kMaskStatus)) notify_->OnStatus(code, text);
}

void CClientContentMgr::ProcessMessage(CPacketReader& message) {
    std::uint8_t subType = 0xFF;
    if (!ReadContentSubType(message, &subType)) return;
    if (subType == kContentList) {
        HandleFileList(message);
    } else if (subType == kContentData) {
        // Chunks belong to a download from the server; without one they are dropped.
        if (task_ && !taskIsHttp_) static_cast<CFileReceiveTask*>(task_.get())->OnData(message);
    } else if (subType == kContentStatus) {
        HandleStatus(message);
    }
}

void CClientContentMgr::HandleStatus(CPacketReader& message) {
    ContentStatusMessage status;
    if (ReadContentStatus(message, &status)) ReportStatus(status.code, status.text);
}

bool CClientContentMgr::CheckLocalFiles(const ArchiveRecord& record) const {
    if (IdPresentIn(files_, record.id)) return true;
    char finalPath[kOsMaxPath];
    return MakeFinalPath(record, finalPath, sizeof(finalPath)) && os_FileExists(finalPath);
}

bool CClientContentMgr::Reset() {
    ++run_;
    task_.reset();
    bool unmounted = false;
    for (ArchiveRecord& record : offered_) {
        if (record.tree) {
            files_.RemoveTree(record.tree);
            unmounted = true;
        }
        record.tree = nullptr;
    }
    offered_.clear();
    downloads_.clear();
    sources_.clear();
    current_ = 0;
    source_ = 0;
    return unmounted;
}

void CClientContentMgr::HandleFileList(CPacketReader& message) {
    // The trees of the last list go first, or mounting this one would
    // mount them twice.
    if (Reset() && host_) host_->FreeUnusedResources();
    ContentListMessage list;
    if (!ReadContentList(message, &list)) {
        ReportStatus(kStatusFailed, nullptr);
        return;
    }
    // A name that is not a plain base name could write anywhere: refuse the
    // whole list before anything is fetched.
    for (const ArchiveRecord& record : list.archives) {
        char path[kOsMaxPath];
        if (!MakeFinalPath(record, path, sizeof(path)) || !MakeTempPath(record, path, sizeof(path))) {
            ReportStatus(kStatusFailed, nullptr);
            return;
        }
    }
    std::uint64_t total = 0;
    for (const ArchiveRecord& record : list.archives) {
        if (!CheckLocalFiles(record)) {
            if (!record.transferable) {
                offered_.clear();
                downloads_.clear();
                ReportStatus(kStatusNotTransferable, nullptr);
                return;
            }
            downloads_.push_back(record);
            // Sizes come from the server: a sum that wrapped would pass any limit.
            total = record.transferSize > UINT64_MAX - total ? UINT64_MAX : total + record.transferSize;
        }
        offered_.push_back(record);
    }
    sources_ = std::move(list.sources);
    const bool missing = !downloads_.empty();
    if (missing && !settings_.downloadsAllowed) {
        ReportStatus(kStatusDownloadsOff, nullptr);
        return;
    }
    if (total > settings_.downloadLimit) {
        ReportStatus(kStatusOverLimit, nullptr);
        return;
    }
    current_ = 0;
    source_ = 0;
    if (settings_.downloadFolder[0]) os_CreateDirectoryTree(settings_.downloadFolder);
    const std::uint32_t run = run_;
    if (Wants(kMaskStarting)) notify_->OnStarting(total, static_cast<std::uint32_t>(downloads_.size()));
    if (run == run_) StartNextDownload();
}

void CClientContentMgr::DeleteOtherDownloads(const char* keep) const {
    char pattern[kOsMaxPath];
    SafeSprintf(pattern, sizeof(pattern), "%s*%s", settings_.downloadFolder, kDownloadTempSuffix);
    const char* const keepName = ArchiveBaseName(keep);
    OsFindSearch* search = nullptr;
    FindFileInfo info;
    for (bool found = os_FindFirst(pattern, &search, &info); found; found = os_FindNext(search, &info)) {
        if (info.isFolder || SafeStrEqualNoCase(info.name, keepName)) continue;
        char path[kOsMaxPath];
        SafeSprintf(path, sizeof(path), "%s%s", settings_.downloadFolder, info.name);
        os_DeleteFile(path);
    }
    os_FindClose(search);
}

void CClientContentMgr::StartNextDownload() {
    task_.reset();
    if (current_ >= downloads_.size()) {
        MountDownloads();
        SendDone();
        return;
    }
    const ArchiveRecord& record = downloads_[current_];
    MakeTempPath(record, tempPath_, sizeof(tempPath_));
    DeleteOtherDownloads(tempPath_);
    if (settings_.httpSourcesAllowed && source_ < sources_.size()) {
        std::string url = sources_[source_++];
        if (url.empty() || url.back() != '/') url += '/';
        AppendUrlSegment(&url, record.path);
        QVOwned<CHttpDownloadTask> http =
            qv_MakeOwned<CHttpDownloadTask>(url.c_str(), tempPath_, record.fileSize, true, httpLimits_);
        if (!http) {
            ReportStatus(kStatusFailed, nullptr);
            return;
        }
        http->Start();
        task_ = std::move(http);
        taskIsHttp_ = true;
        return;
    }
    QVOwned<CFileReceiveTask> receiver = qv_MakeOwned<CFileReceiveTask>(record.id, tempPath_, record.transferSize);
    if (!receiver) {
        ReportStatus(kStatusFailed, nullptr);
        return;
    }
    CNetMgr* const netMgr = host_ ? host_->GetNetMgr() : nullptr;
    if (netMgr) {
        receiver->SendRequest(*netMgr, host_->GetServerConnection());
    }
    task_ = std::move(receiver);
    taskIsHttp_ = false;
}

void CClientContentMgr::Update() {
    if (!task_) return;
    task_->UpdateRateWindow(os_GetTimeMS());
    task_->Think();
    // A copy: the game's notify may end the run and clear the list.
    const ArchiveRecord record = downloads_[current_];
    const std::uint32_t run = run_;
    switch (task_->GetState()) {
        case kTaskRunning:
            if (Wants(kMaskProgress)) {
                notify_->OnProgress(record.path, task_->GetBytesDone(), task_->GetTotalSize(), task_->GetRate());
            }
            break;
        case kTaskDone: {
            if (Wants(kMaskFileReceived)) {
                notify_->OnFileReceived(record.path, task_->GetBytesDone(), task_->GetRate());
                if (run != run_) return;
            }
            task_.reset();
            if (!FinishFile(record)) {
                ReportStatus(kStatusFailed, nullptr);
                return;
            }
            ++current_;
            source_ = 0;
            StartNextDownload();
            break;
        }
        case kTaskFailed: {
            const bool webFailure = task_->GetError() == kTaskErrorHttp;
            task_.reset();
            // What a web source left is no start of the server's byte stream,
            // and the next web download starts its file anew anyway.
            if (taskIsHttp_) os_DeleteFile(tempPath_);
            if (!webFailure) {
                ReportStatus(kStatusFailed, nullptr);
                return;
            }
            StartNextDownload();
            break;
        }
        default:
            break;
    }
}

bool CClientContentMgr::FinishFile(const ArchiveRecord& record) {
    char folder[kOsMaxPath];
    char finalPath[kOsMaxPath];
    char inflatePath[kOsMaxPath];
    if (!MakeGuidFolderPath(folder, sizeof(folder), record.id, settings_.downloadFolder) ||
        !MakeFinalPath(record, finalPath, sizeof(finalPath)) ||
        SafeSprintf(inflatePath, sizeof(inflatePath), "%s%s", finalPath, kInflateSuffix) < 0 ||
        std::strlen(finalPath) + std::strlen(kInflateSuffix) >= sizeof(inflatePath)) {
        os_DeleteFile(tempPath_);
        return false;
    }
    os_CreateDirectoryTree(folder);
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    const bool inflated = InflateDownload(tempPath_, inflatePath, record.fileSize, &crc, &size);
    // A download that failed its check is of no use to a later resume either.
    os_DeleteFile(tempPath_);
    if (!inflated || size != record.fileSize || crc != record.crc || !os_RenameFile(inflatePath, finalPath)) {
        os_DeleteFile(inflatePath);
        return false;
    }
    return true;
}

void CClientContentMgr::MountDownloads() {
    for (ArchiveRecord& record : offered_) {
        char path[kOsMaxPath];
        if (!MakeFinalPath(record, path, sizeof(path)) || !os_FileExists(path)) continue;
        record.tree = files_.AddDownloadedTree(path);
    }
    if (host_) host_->FreeUnusedResources();
}

void CClientContentMgr::SendDone() {
    CPacketWriter writer;
    WriteContentDone(writer);
    CPacketReader packet;
    packet.FromWriter(writer);
    CNetMgr* const netMgr = host_ ? host_->GetNetMgr() : nullptr;
    if (netMgr) netMgr->Send(packet, host_->GetServerConnection(), kGuaranteed);
    if (Wants(kMaskAllDone)) notify_->OnAllDone();
}

void CClientContentMgr::CancelCurrent() { task_.reset(); }

void CClientContentMgr::CancelAll() {
    if (task_) {
        task_.reset();
        ReportStatus(kStatusFailed, nullptr);
    }
    const bool hadOffered = !offered_.empty();
    Reset();
    if (hadOffered && host_) host_->FreeUnusedResources();
}

void CClientContentMgr::CountMissingFiles(const ContentFileRecord* records, std::uint32_t count, bool* missing,
                                          std::uint64_t* size) const {
    for (std::uint32_t i = 0; records && i < count; ++i) {
        char folder[kOsMaxPath];
        if (MakeGuidFolderPath(folder, sizeof(folder), records[i].id, settings_.downloadFolder) &&
            os_PathExists(folder)) {
            continue;
        }
        if (missing) *missing = true;
        if (size) *size += records[i].size;
    }
}

CClientContentMgr& GetClientContentMgr() {
    static CClientContentMgr manager(GetFileMgr());
    return manager;
}

/*
 * Runs each server archive list as a state machine that Update drives. HandleFileList ends the
 * previous run, sorts the list into archives already here and archives to fetch, and calls
 * StartNextDownload, which sets task_. Update advances that task and hands a finished one to
 * FinishFile; ContinueUnpacking then works until the archive is checked and renamed, steps
 * current_ and starts the next download. Once current_ passes the last entry, the checked archives
 * are mounted and the server is told. At most one of task_ and inflater_ is set at a time.
 */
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

// An event goes out when the game's mask shares at least one bit with the event's mask. A game
// mask of 4 gets starting, file received, all done and status, but no progress, since 4 & 3 is 0.
constexpr std::uint32_t kMaskProgress = 1 | 2;
constexpr std::uint32_t kMaskFileReceived = 4;
constexpr std::uint32_t kMaskStarting = 1 | 4;
constexpr std::uint32_t kMaskAllDone = 2 | 4;
constexpr std::uint32_t kMaskStatus = 1 | 2 | 4;

constexpr const char* kInflateSuffix = ".inflating";


// Compares the id alone, not the name, and enumerates the mounted archives afresh on each call, so
// the answer follows mounts and unmounts made since the last one.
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

// Half an archive helps nobody; the download it came from stays for a resume.
CClientContentMgr::~CClientContentMgr() { StopUnpacking(); }

void CClientContentMgr::SetNotify(IClientContentTransferNotify* notify, std::uint32_t eventMask) {
    notify_ = notify;
    eventMask_ = eventMask;
}

// With the folder "\cache\maps" the stored text is "cache\maps\". A lone "\" becomes empty. The
// path builders put the next part straight after this folder, so they rely on the separator added
// here.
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

// The length is tested before formatting because a cut path would name a different file. The >=
// keeps room for the terminator: a 30 character folder and a 10 character name need a size of 41.
// On failure the buffer becomes an empty string, unless size is 0.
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

// The name depends on the id and not on the archive's own name, so a later run finds the same file
// again, and two list entries with one id share it.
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

// The downcast for data chunks relies on taskIsHttp_ being set together with task_ in
// StartNextDownload; a new kind of task must keep that pairing. Unknown sub-types are ignored.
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

bool CClientContentMgr::CheckLocalFiles(const ArchiveRecord& record, bool* cached) const {
    *cached = false;
    // An archive found by id returns true with cached still false. That leaves its checked_ entry
    // false, which is what keeps MountDownloads from mounting it a second time.
    if (IdPresentIn(files_, record.id)) return true;
    // Anyone can list an archive under another server's id and name: what
    // an earlier download left there counts only when it is this archive.
    char finalPath[kOsMaxPath];
    *cached = MakeFinalPath(record, finalPath, sizeof(finalPath)) &&
              ArchiveFileMatches(finalPath, record.fileSize, record.crc);
    return *cached;
}

// The early return matters: inflatePath_ keeps its text after an unpacking has ended, and only a
// live inflater_ means that a partial file belongs to it. The inflater goes first because the file
// to delete is its output.
void CClientContentMgr::StopUnpacking() {
    if (!inflater_) return;
    inflater_.reset();
    os_DeleteFile(inflatePath_);
}

bool CClientContentMgr::Reset() {
    // Callers that hold an earlier copy of run_ across a notify call see the change and stop,
    // instead of going on with the lists cleared below.
    ++run_;
    task_.reset();
    StopUnpacking();
    bool unmounted = false;
    for (ArchiveRecord& record : offered_) {
        if (record.tree) {
            files_.RemoveTree(record.tree);
            unmounted = true;
        }
        record.tree = nullptr;
    }
    offered_.clear();
    checked_.clear();
    downloads_.clear();
    sources_.clear();
    current_ = 0;
    source_ = 0;
    return unmounted;
}

// The previous run ends before the new list is even read, so a malformed list also cancels what
// was in progress. Refusals come in a fixed order: bad names, a missing archive that may not be
// transferred, downloads switched off, then the two size limits.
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
    // Sizes come from the server: a sum that wrapped would pass any limit.
    auto add = [](std::uint64_t sum, std::uint64_t size) { return size > UINT64_MAX - sum ? UINT64_MAX : sum + size; };
    std::uint64_t total = 0;
    std::uint64_t unpacked = 0;
    for (const ArchiveRecord& record : list.archives) {
        bool cached = false;
        if (!CheckLocalFiles(record, &cached)) {
            // One missing archive that cannot be transferred ends the whole run, since the client
            // could never complete the list. The entries gathered so far are dropped with it.
            if (!record.transferable) {
                offered_.clear();
                checked_.clear();
                downloads_.clear();
                ReportStatus(kStatusNotTransferable, nullptr);
                return;
            }
            downloads_.push_back(record);
            // The sum sticks at the top instead of wrapping: with 10 left below UINT64_MAX, adding
            // 20 gives UINT64_MAX rather than 9.
            total = add(total, record.transferSize);
            unpacked = add(unpacked, record.fileSize);
        }
        // offered_ and checked_ grow together, so index i means the same archive in both;
        // ContinueUnpacking and MountDownloads depend on it.
        offered_.push_back(record);
        checked_.push_back(cached);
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
    // The limit bounds what lands on disk: a small download announced to
    // unpack past it is refused before anything is fetched.
    if (unpacked > settings_.downloadLimit) {
        ReportStatus(kStatusFailed, nullptr);
        return;
    }
    current_ = 0;
    source_ = 0;
    if (settings_.downloadFolder[0]) os_CreateDirectoryTree(settings_.downloadFolder);
    const std::uint32_t run = run_;
    // Sent with 0 bytes and 0 files when nothing is missing. The notify may call CancelAll, which
    // changes run_, and then no download may start.
    if (Wants(kMaskStarting)) notify_->OnStarting(total, static_cast<std::uint32_t>(downloads_.size()));
    if (run == run_) StartNextDownload();
}

// The search yields bare names, so the path to keep is cut to its base name before the comparison,
// which ignores case. Partial downloads of other archives are thus removed before each new one
// begins.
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
    // Also reached straight from HandleFileList when nothing had to be fetched; cached archives
    // are then mounted and the server is told at once.
    if (current_ >= downloads_.size()) {
        if (MountDownloads()) {
            SendDone();
        } else {
            ReportStatus(kStatusFailed, nullptr);
        }
        return;
    }
    const ArchiveRecord& record = downloads_[current_];
    MakeTempPath(record, tempPath_, sizeof(tempPath_));
    DeleteOtherDownloads(tempPath_);
    if (settings_.httpSourcesAllowed && source_ < sources_.size()) {
        // The index moves on before the attempt, so a web failure leads to the next source. With
        // two sources, two web failures leave source_ at 2 and the third attempt asks the server.
        std::string url = sources_[source_++];
        if (url.empty() || url.back() != '/') url += '/';
        AppendUrlSegment(&url, record.path);
        QVOwned<CHttpDownloadTask> http =
            qv_MakeOwned<CHttpDownloadTask>(url.c_str(), tempPath_, record.fileSize, true, httpLimits_);
        if (!http) {
            ReportStatus(kStatusFailed, nullptr);
            return;
        }
        // A request that cannot start only marks the task as failed; the next Update sees that and
        // moves on, so there is no recursion through the source list here.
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

// Unpacking comes first and takes the whole call. A task exists only while current_ is a valid
// index into downloads_, which is why the record can be read without a range check.
void CClientContentMgr::Update() {
    if (inflater_) {
        ContinueUnpacking();
        return;
    }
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
            // The task ends before unpacking begins, because the inflater reads the file that the
            // task wrote.
            task_.reset();
            FinishFile(record);
            break;
        }
        case kTaskFailed: {
            // Read before the task is destroyed, as the error lives in it.
            const bool webFailure = task_->GetError() == kTaskErrorHttp;
            task_.reset();
            // What a web source left is no start of the server's byte stream,
            // and the next web download starts its file anew anyway.
            if (taskIsHttp_) os_DeleteFile(tempPath_);
            // Only a web failure is worth another source. Other errors, such as a file that cannot
            // be opened or written, end the run, and nothing more is fetched until a new list
            // arrives.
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

// Unpacks beside the final file under a suffixed name, so an unfinished archive never carries the
// final name. The length test covers that suffix as well.
void CClientContentMgr::FinishFile(const ArchiveRecord& record) {
    char folder[kOsMaxPath];
    char finalPath[kOsMaxPath];
    inflatePath_[0] = '\0';
    if (!MakeGuidFolderPath(folder, sizeof(folder), record.id, settings_.downloadFolder) ||
        !MakeFinalPath(record, finalPath, sizeof(finalPath)) ||
        std::strlen(finalPath) + std::strlen(kInflateSuffix) >= sizeof(inflatePath_)) {
        os_DeleteFile(tempPath_);
        ReportStatus(kStatusFailed, nullptr);
        return;
    }
    SafeSprintf(inflatePath_, sizeof(inflatePath_), "%s%s", finalPath, kInflateSuffix);
    os_CreateDirectoryTree(folder);
    inflater_ = qv_MakeOwned<CDownloadInflater>();
    if (!inflater_ || !inflater_->Open(tempPath_, inflatePath_, record.fileSize)) {
        inflater_.reset();
        os_DeleteFile(tempPath_);
        os_DeleteFile(inflatePath_);
        ReportStatus(kStatusFailed, nullptr);
        return;
    }
    ContinueUnpacking();
}

void CClientContentMgr::ContinueUnpacking() {
    // A copy, because current_ moves on and StartNextDownload runs before this function returns.
    const ArchiveRecord record = downloads_[current_];
    const CDownloadInflater::Step step = inflater_->Inflate(kInflateSliceBytes);
    if (step == CDownloadInflater::Step::kMore) return;
    // Reaching the end is not enough: a download that decodes cleanly to fewer bytes, or to other
    // contents, than the list announced is rejected here.
    const bool whole = step == CDownloadInflater::Step::kDone && inflater_->GetSize() == record.fileSize &&
                       inflater_->GetCrc() == record.crc;
    inflater_.reset();
    // A download that failed its check is of no use to a later resume either.
    os_DeleteFile(tempPath_);
    char finalPath[kOsMaxPath];
    // The old file (one that failed its check) goes only for one that passed.
    if (!whole || !MakeFinalPath(record, finalPath, sizeof(finalPath)) || !os_RenameFile(inflatePath_, finalPath)) {
        os_DeleteFile(inflatePath_);
        ReportStatus(kStatusFailed, nullptr);
        return;
    }
    // Marks each entry with this id and name, so a list that names an archive twice has both
    // entries checked.
    for (std::size_t i = 0; i < offered_.size(); ++i) {
        if (std::memcmp(offered_[i].id, record.id, kArchiveIdSize) == 0 &&
            SafeStrEqualNoCase(offered_[i].path, record.path)) {
            checked_[i] = true;
        }
    }
    ++current_;
    // The next archive tries the web sources from the first one again, even if they failed for
    // this one.
    source_ = 0;
    StartNextDownload();
}

// Entries not marked as checked are skipped without counting as a failure. The first archive that
// does not mount stops the loop, and the trees mounted before it are removed again, so the list is
// mounted as a whole or not at all.
bool CClientContentMgr::MountDownloads() {
    bool mounted = true;
    for (std::size_t i = 0; i < offered_.size() && mounted; ++i) {
        char path[kOsMaxPath];
        // Only what was checked against this list: never a file someone
        // else's list left in the id folder of an archive mounted already.
        if (!checked_[i] || !MakeFinalPath(offered_[i], path, sizeof(path))) continue;
        offered_[i].tree = files_.AddDownloadedTree(path);
        if (offered_[i].tree) continue;
        // Its size and CRC-32 were right, yet it is no archive.
        os_DeleteFile(path);
        mounted = false;
    }
    if (!mounted) {
        for (ArchiveRecord& record : offered_) {
            if (record.tree) files_.RemoveTree(record.tree);
            record.tree = nullptr;
        }
    }
    if (host_) host_->FreeUnusedResources();
    return mounted;
}

void CClientContentMgr::SendDone() {
    CPacketWriter writer;
    WriteContentDone(writer);
    CPacketReader packet;
    packet.FromWriter(writer);
    CNetMgr* const netMgr = host_ ? host_->GetNetMgr() : nullptr;
    if (netMgr) netMgr->Send(packet, host_->GetServerConnection(), kGuaranteed);
    // Comes last, after the server was told, so a notify that calls CancelAll cannot disturb any
    // remaining step.
    if (Wants(kMaskAllDone)) notify_->OnAllDone();
}

// Sends no status and leaves the lists and current_ as they are. With neither a task nor an
// inflater, Update does nothing until another list arrives.
void CClientContentMgr::CancelCurrent() {
    task_.reset();
    StopUnpacking();
}

void CClientContentMgr::CancelAll() {
    if (task_ || inflater_) {
        task_.reset();
        StopUnpacking();
        ReportStatus(kStatusFailed, nullptr);
    }
    // Taken before Reset, which empties the list. The failure status goes out only when a download
    // or an unpacking was really stopped.
    const bool hadOffered = !offered_.empty();
    Reset();
    if (hadOffered && host_) host_->FreeUnusedResources();
}

// Looks only for the id folder, not at the files in it. The caller must set *missing to false and
// *size to its starting value: from 0, absent folders for records of 100 and 50 bytes give 150.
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

// The server's gzip copies of its transferable archives and the entries
// (id, CRC-32, transfer size) that its archive list is made of.
#include <zlib.h>

#include <cstring>
#include <string>

#include "core/base/strings.h"
#include "core/os/win32_file.h"
#include "files/manager/file_mgr.h"
#include "net/transfer/server_content_mgr.h"

namespace {

constexpr std::uint32_t kPieceSize = 4096;
constexpr const char* kPartialSuffix = ".partial";

// A gzip file being written under a disk path; closed (and on failure
// deleted) by its owner.
class CGzipCopy {
public:
    CGzipCopy() = default;
    CGzipCopy(const CGzipCopy&) = delete;
    CGzipCopy& operator=(const CGzipCopy&) = delete;
    ~CGzipCopy() { Close(); }

    bool Open(const char* enginePath) {
        std::string disk;
        if (!os_ToDiskPath(enginePath, &disk)) return false;
        file_ = gzopen(disk.c_str(), "wb9");
        return file_ != nullptr;
    }
    bool Write(const void* data, std::uint32_t length) {
        return length == 0 || gzwrite(file_, data, length) == static_cast<int>(length);
    }
    bool Close() {
        if (!file_) return true;
        const bool ok = gzclose(file_) == Z_OK;
        file_ = nullptr;
        return ok;
    }

private:
    gzFile file_ = nullptr;
};

// A copy made from another build of the archive (the same id) would fail
// every client's check: it counts only while the size in its gzip trailer
// is the archive's and it is not older than the archive.
bool CopyMatches(const char* copyPath, const CWin32ReadFile& archive) {
    CWin32ReadFile copy;
    if (!copy.Open(copyPath)) return false;
    const std::uint64_t size = copy.GetSize();
    std::uint8_t trailer[4];
    if (size < 18 || !copy.Seek(size - 4) || !copy.Read(trailer, 4)) return false;
    const std::uint32_t recorded = static_cast<std::uint32_t>(trailer[0]) | static_cast<std::uint32_t>(trailer[1]) << 8 |
                                   static_cast<std::uint32_t>(trailer[2]) << 16 |
                                   static_cast<std::uint32_t>(trailer[3]) << 24;
    return recorded == static_cast<std::uint32_t>(archive.GetSize()) && copy.GetFileTime() >= archive.GetFileTime();
}

}  // namespace

bool CServerContentMgr::PrepareArchive(const ArchiveRecord& archive, bool writeCopies) {
    CompressedEntry entry = {};
    std::memcpy(entry.id, archive.id, kArchiveIdSize);
    if (!archive.transferable) {
        entries_.push_back(entry);
        return true;
    }
    char copyPath[kOsMaxPath];
    if (!MakeCopyPath(archive, copyPath, sizeof(copyPath))) return false;
    if (writeCopies) {
        char folder[kOsMaxPath];
        MakeGuidFolderPath(folder, sizeof(folder), archive.id, kCompressedArchiveFolder);
        if (!os_CreateDirectoryTree(folder)) return false;
    }
    CWin32ReadFile source;
    bool ok = source.Open(archive.path);
    const std::uint64_t size = ok ? source.GetSize() : 0;
    // An existing copy of this build is kept as it is; a new one is written
    // under another name and renamed once whole, so an interrupted run
    // leaves no copy that would be served truncated.
    const bool writing = ok && writeCopies && (!os_FileExists(copyPath) || !CopyMatches(copyPath, source));
    char partialPath[kOsMaxPath];
    if (std::strlen(copyPath) + std::strlen(kPartialSuffix) >= sizeof(partialPath)) return false;
    SafeSprintf(partialPath, sizeof(partialPath), "%s%s", copyPath, kPartialSuffix);
    CGzipCopy copy;
    if (writing && !copy.Open(partialPath)) return false;
    std::uint32_t crc = crc32(0, nullptr, 0);
    unsigned char piece[kPieceSize];
    for (std::uint64_t done = 0; ok && done < size;) {
        const std::uint64_t left = size - done;
        const auto length = static_cast<std::uint32_t>(left < kPieceSize ? left : kPieceSize);
        ok = source.Read(piece, length) && (!writing || copy.Write(piece, length));
        crc = crc32(crc, piece, length);
        done += length;
    }
    source.Close();
    if (writing) {
        ok = copy.Close() && ok;
        ok = ok && os_RenameFile(partialPath, copyPath);
        if (!ok) os_DeleteFile(partialPath);
    }
    if (!ok) return false;
    entry.crc = crc;
    if (!writeCopies) {
        entry.transferSize = size;
    } else if (!os_GetFileSize(copyPath, &entry.transferSize)) {
        return false;
    }
    entries_.push_back(entry);
    return true;
}

QVResult CServerContentMgr::PrepareFiles(bool writeCopies) {
    if (!os_CreateDirectoryTree(kCompressedArchiveFolder)) return QV_ERROR;
    ArchiveRecordList archives;
    files_.EnumArchives(&AddArchiveRecord, &archives);
    entries_.clear();
    QVResult result = QV_OK;
    for (const ArchiveRecord& archive : archives) {
        if (!PrepareArchive(archive, writeCopies)) result = QV_ERROR;
    }
    return result;
}

// Finished downloads and the files of the download folder: gzip decoding
// and CRC-32 checks.
#include <zlib.h>

#include <string>

#include "core/os/os_path.h"
#include "net/transfer/download_inflater.h"

namespace {

constexpr unsigned kPieceSize = 4096;

}  // namespace

CDownloadInflater::~CDownloadInflater() {
    if (input_) gzclose(input_);
}

bool CDownloadInflater::Open(const char* source, const char* target, std::uint64_t limit) {
    limit_ = limit;
    // The starting value that zlib asks for before the first piece.
    crc_ = crc32(0, nullptr, 0);
    size_ = 0;
    std::string disk;
    if (!os_ToDiskPath(source, &disk)) return false;
    input_ = gzopen(disk.c_str(), "rb");
    return input_ && output_.Open(target, false);
}

// Decodes about one slice per call, so a caller can spread a large archive over several calls.
// Pieces are written whole, so a call may pass the slice: 10000 bytes take three pieces, 12288 in
// all.
CDownloadInflater::Step CDownloadInflater::Inflate(std::uint64_t slice) {
    if (!input_ || !output_.IsOpen()) return Step::kFailed;
    unsigned char piece[kPieceSize];
    for (std::uint64_t written = 0; written < slice;) {
        const int read = gzread(input_, piece, kPieceSize);
        if (read < 0) return Step::kFailed;
        // The input has ended. The target must also close without error before the download counts
        // as done.
        if (read == 0) return output_.Close() ? Step::kDone : Step::kFailed;
        size_ += static_cast<std::uint64_t>(read);
        // More than the archive's size cannot be the archive: stop before
        // a small download fills the disk.
        if (size_ > limit_) return Step::kFailed;
        // Covers the decoded bytes, to be held against the CRC of the uncompressed archive.
        crc_ = crc32(crc_, piece, static_cast<unsigned>(read));
        if (!output_.Write(piece, static_cast<std::uint32_t>(read))) return Step::kFailed;
        written += static_cast<std::uint64_t>(read);
    }
    return Step::kMore;
}

// Runs to the end in one go. The CRC and size are filled in on failure too, and then cover only
// what was decoded, so go by the result first.
bool InflateDownload(const char* source, const char* target, std::uint64_t limit, std::uint32_t* crc,
                     std::uint64_t* size) {
    CDownloadInflater inflater;
    const bool opened = inflater.Open(source, target, limit);
    CDownloadInflater::Step step = opened ? CDownloadInflater::Step::kMore : CDownloadInflater::Step::kFailed;
    while (step == CDownloadInflater::Step::kMore) step = inflater.Inflate(UINT64_MAX);
    *crc = inflater.GetCrc();
    *size = inflater.GetSize();
    return step == CDownloadInflater::Step::kDone;
}

bool ArchiveFileMatches(const char* path, std::uint64_t size, std::uint32_t crc) {
    std::uint64_t held = 0;
    // The size is the cheap test and spares reading a file that cannot match.
    if (!os_GetFileSize(path, &held) || held != size) return false;
    CWin32ReadFile file;
    if (!file.Open(path)) return false;
    std::uint32_t sum = crc32(0, nullptr, 0);
    unsigned char piece[kPieceSize];
    for (std::uint64_t done = 0; done < size;) {
        // The last piece is cut to what is left: 10000 bytes are read as 4096, 4096 and 1808. For
        // size 0 nothing is read and the sum stays 0.
        const auto length = static_cast<std::uint32_t>(size - done < kPieceSize ? size - done : kPieceSize);
        if (!file.Read(piece, length)) return false;
        sum = crc32(sum, piece, length);
        done += length;
    }
    return sum == crc;
}

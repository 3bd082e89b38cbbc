// Turning a finished download into its archive: gzip decoding (a plain file
// passes through unchanged) bounded by the size the list announced, in
// slices so that a large archive never holds one update for long; and the
// check of an archive already in the download folder.
#pragma once

#include <cstdint>

#include "core/os/win32_file.h"

struct gzFile_s;

class CDownloadInflater {
public:
    enum class Step { kMore, kDone, kFailed };

    CDownloadInflater() = default;
    ~CDownloadInflater();
    CDownloadInflater(const CDownloadInflater&) = delete;
    CDownloadInflater& operator=(const CDownloadInflater&) = delete;

    // Opens the download and creates the target anew. False when either
    // cannot be opened.
    bool Open(const char* source, const char* target, std::uint64_t limit);
    // Writes at most `slice` more bytes. kDone once the download's end was
    // reached and the target is closed whole; kFailed on a read or write
    // error or when the output passes the limit.
    Step Inflate(std::uint64_t slice);

    // Of what was written so far.
    std::uint32_t GetCrc() const { return crc_; }
    std::uint64_t GetSize() const { return size_; }

private:
    gzFile_s* input_ = nullptr;
    CWin32WriteFile output_;
    std::uint64_t limit_ = 0;
    std::uint32_t crc_ = 0;
    std::uint64_t size_ = 0;
};

// The whole download at once; the CRC-32 and size of what was written come
// back. False on a read or write error or when the output passes the limit.
bool InflateDownload(const char* source, const char* target, std::uint64_t limit, std::uint32_t* crc,
                     std::uint64_t* size);

// True when the file has exactly this size and CRC-32 (a file of another
// size is not read).
bool ArchiveFileMatches(const char* path, std::uint64_t size, std::uint32_t crc);

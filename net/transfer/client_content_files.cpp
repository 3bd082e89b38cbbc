// Turning a finished download into the archive: gzip decoding (a plain
// file passes through unchanged), bounded by the size the list announced.
#include <zlib.h>

#include <string>

#include "core/os/win32_file.h"
#include "net/transfer/client_content_mgr.h"

namespace {

constexpr unsigned kPieceSize = 4096;

class CGzipSource {
public:
    CGzipSource() = default;
    CGzipSource(const CGzipSource&) = delete;
    CGzipSource& operator=(const CGzipSource&) = delete;
    ~CGzipSource() {
        if (file_) gzclose(file_);
    }
    bool Open(const char* enginePath) {
        std::string disk;
        if (!os_ToDiskPath(enginePath, &disk)) return false;
        file_ = gzopen(disk.c_str(), "rb");
        return file_ != nullptr;
    }
    int Read(void* buffer, unsigned length) { return gzread(file_, buffer, length); }

private:
    gzFile file_ = nullptr;
};

}  // namespace

bool InflateDownload(const char* source, const char* target, std::uint64_t limit, std::uint32_t* crc,
                     std::uint64_t* size) {
    *crc = crc32(0, nullptr, 0);
    *size = 0;
    CGzipSource input;
    if (!input.Open(source)) return false;
    CWin32WriteFile output;
    if (!output.Open(target, false)) return false;
    unsigned char piece[kPieceSize];
    for (;;) {
        const int read = input.Read(piece, kPieceSize);
        if (read < 0) return false;
        if (read == 0) break;
        *size += static_cast<std::uint64_t>(read);
        // More than the archive's size cannot be the archive: stop before
        // a small download fills the disk.
        if (*size > limit) return false;
        *crc = crc32(*crc, piece, static_cast<unsigned>(read));
        if (!output.Write(piece, static_cast<std::uint32_t>(read))) return false;
    }
    return output.Close();
}

/*
 * Wraps a file descriptor in one plain class and builds a buffered reader and an unbuffered writer
 * on it. CWin32ReadFile serves small reads from a pooled buffer and sends large ones straight to
 * the file, so the system's offset can run ahead of the reader's position; Tell corrects for that,
 * and whatever moves or changes the file empties the buffer first. CWin32WriteFile passes each
 * call on directly. Open on any of them closes the file held before.
 */
#include "core/os/win32_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/os/io_buffer_pool.h"
#include "core/os/os_path.h"
#include "core/os/disk_file.h"

namespace {

// Seconds from 1601-01-01 to 1970-01-01, and 100 ns steps per second.
constexpr std::uint64_t kEpochDifference = 11644473600ull;
constexpr std::uint64_t kTicksPerSecond = 10000000ull;

// The largest offset lseek can take; a greater value would turn negative in the cast.
constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

}  // namespace

// --- CWin32File ---------------------------------------------------------

CWin32File::~CWin32File() { Close(); }

bool CWin32File::Open(const char* name, std::uint32_t mode) {
    // The old file is closed even if the new one then fails to open, so after a failure nothing is
    // open.
    Close();
    PlatOpenMode openMode;
    switch (mode) {
        case kModeRead: openMode = PlatOpenMode::Read; break;
        case kModeWriteCreate: openMode = PlatOpenMode::WriteCreate; break;
        case kModeWriteOpen: openMode = PlatOpenMode::WriteOpen; break;
        default: return false;
    }
    std::string disk;
    if (!os_ToDiskPath(name, &disk)) return false;
    fd_ = plat_OpenRegularFile(disk, openMode);
    return fd_ >= 0;
}

bool CWin32File::Close() {
    if (fd_ < 0) return true;
    const bool ok = ::close(fd_) == 0;
    // The descriptor is given up even when close reports an error; a second close could hit a
    // number that has been reused.
    fd_ = -1;
    return ok;
}

bool CWin32File::GetFileSize64(std::uint64_t* size) const {
    struct stat st;
    if (!size || fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size < 0) return false;
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

std::uint64_t CWin32File::GetSize() const {
    std::uint64_t size = 0;
    return GetFileSize64(&size) ? size : 0;
}

// Counts 100 ns steps since 1601. A file changed 1.5 seconds after the start of 1970 gives
// 11644473601 * 10^7 + 5000000 = 116444736015000000. Failure and times before 1601 both give 0.
std::uint64_t CWin32File::GetFileTime() const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
    const auto seconds =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) + static_cast<std::int64_t>(kEpochDifference);
    if (seconds < 0) return 0;
    return static_cast<std::uint64_t>(seconds) * kTicksPerSecond +
           static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100;
}

bool CWin32File::Seek(std::uint64_t position) {
    return fd_ >= 0 && position <= kMaxOffset && ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) >= 0;
}

bool CWin32File::SeekToEnd() { return fd_ >= 0 && ::lseek(fd_, 0, SEEK_END) >= 0; }

std::uint64_t CWin32File::Tell() const {
    if (fd_ < 0) return kFileInvalidPosition;
    // Moving by 0 from the current place changes nothing and returns the offset.
    const off_t position = ::lseek(fd_, 0, SEEK_CUR);
    return position < 0 ? kFileInvalidPosition : static_cast<std::uint64_t>(position);
}

long long CWin32File::ReadSome(void* buffer, std::uint64_t length) {
    if (fd_ < 0) return -1;
    return plat_ReadFully(fd_, buffer, length);
}

bool CWin32File::WriteAll(const void* buffer, std::uint64_t length) {
    // Writing 0 bytes succeeds even with a null buffer, but only while the file is open.
    return fd_ >= 0 && (length == 0 || (buffer && plat_WriteFully(fd_, buffer, length)));
}

// fdatasync waits for the data and the metadata needed to read it back, not for details such as
// the modification time.
bool CWin32File::Sync() { return fd_ >= 0 && ::fdatasync(fd_) == 0; }

// --- CWin32ReadFile -----------------------------------------------------

CWin32ReadFile::CWin32ReadFile() : buffer_(static_cast<unsigned char*>(os_AllocIOBuffer())) {}

CWin32ReadFile::~CWin32ReadFile() {
    file_.Close();
    os_FreeIOBuffer(buffer_);
}

bool CWin32ReadFile::Open(const char* name) {
    EmptyBuffer();
    return file_.Open(name, CWin32File::kModeRead);
}

bool CWin32ReadFile::IsOpen() const { return file_.IsOpen(); }

// Gives all the bytes asked for or fails. Held bytes go out first, then the rest comes through the
// buffer or directly. With 10 bytes held and 30 wanted, 10 are copied, the buffer is refilled, the
// next 20 are copied and position_ becomes 20. A length of 0 succeeds even on a closed file.
bool CWin32ReadFile::Read(void* buffer, std::uint32_t length) {
    unsigned char* out = static_cast<unsigned char*>(buffer);
    if (length == 0) return true;
    if (!out) return false;
    if (file_.IsOpen()) {
        const std::uint32_t held = fill_ - position_;
        if (held >= length) {
            std::memcpy(out, buffer_ + position_, length);
            position_ += length;
            if (position_ == fill_) EmptyBuffer();
            return true;
        }
        if (held > 0) std::memcpy(out, buffer_ + position_, held);
        EmptyBuffer();
        const std::uint32_t rest = length - held;
        // Without a buffer every size takes the direct path, so a failed pool allocation costs
        // speed, not function.
        if (rest < kDirectReadSize && buffer_) {
            const long long got = file_.ReadSome(buffer_, kIOBufferSize);
            // Near the end of the file fewer bytes than a full buffer are normal; the read fails
            // only when they do not cover the rest.
            if (got >= static_cast<long long>(rest)) {
                fill_ = static_cast<std::uint32_t>(got);
                std::memcpy(out + held, buffer_, rest);
                position_ = rest;
                if (position_ == fill_) EmptyBuffer();
                return true;
            }
        } else if (file_.ReadSome(out + held, rest) == static_cast<long long>(rest)) {
            return true;
        }
    }
    // A failed read clears the whole output, including held bytes already copied, so the caller
    // never sees part of a record. The file's offset is not put back.
    std::memset(out, 0, length);
    return false;
}

bool CWin32ReadFile::Seek(std::uint64_t position) {
    // The held bytes belong to the old position and would otherwise be served after the move.
    EmptyBuffer();
    return file_.Seek(position);
}

bool CWin32ReadFile::SeekToEnd() {
    EmptyBuffer();
    return file_.SeekToEnd();
}

std::uint64_t CWin32ReadFile::Tell() const {
    const std::uint64_t system = file_.Tell();
    if (system == kFileInvalidPosition) return system;
    // The system's offset stands after the bytes already buffered. With 4096 read and 100 of them
    // handed out, the position is 4096 - (4096 - 100) = 100.
    return system - (fill_ - position_);
}

bool CWin32ReadFile::IsEOF() const {
    std::uint64_t size = 0;
    const std::uint64_t position = Tell();
    // Compares positions, so it is true as soon as the last byte has been handed out, without a
    // failed read. A position past the end does not count as the end.
    return position != kFileInvalidPosition && file_.GetFileSize64(&size) && position == size;
}

std::uint64_t CWin32ReadFile::GetSize() const { return file_.GetSize(); }

std::uint64_t CWin32ReadFile::GetFileTime() const { return file_.GetFileTime(); }

bool CWin32ReadFile::Close() {
    EmptyBuffer();
    return file_.Close();
}

// --- CWin32WriteFile ----------------------------------------------------

CWin32WriteFile::~CWin32WriteFile() { file_.Close(); }

// Appending opens the file in the mode for existing contents and moves to the end. If that move
// fails the file is closed again, since writing from the start would overwrite what is there.
bool CWin32WriteFile::Open(const char* name, bool append) {
    if (!append) return file_.Open(name, CWin32File::kModeWriteCreate);
    if (!file_.Open(name, CWin32File::kModeWriteOpen)) return false;
    if (file_.SeekToEnd()) return true;
    file_.Close();
    return false;
}

bool CWin32WriteFile::IsOpen() const { return file_.IsOpen(); }

bool CWin32WriteFile::Write(const void* buffer, std::uint32_t length) {
    return file_.WriteAll(buffer, length);
}

bool CWin32WriteFile::Seek(std::uint64_t position) { return file_.Seek(position); }

bool CWin32WriteFile::SeekToEnd() { return file_.SeekToEnd(); }

// Nothing is buffered on the writing side, so the system's offset needs no correction.
std::uint64_t CWin32WriteFile::Tell() const { return file_.Tell(); }

bool CWin32WriteFile::IsEOF() const {
    std::uint64_t size = 0;
    const std::uint64_t position = Tell();
    return position != kFileInvalidPosition && file_.GetFileSize64(&size) && position == size;
}

std::uint64_t CWin32WriteFile::GetSize() const { return file_.GetSize(); }

// Returns the result of the system's close, which the destructor drops; a caller that must know
// about a late write error has to call this itself.
bool CWin32WriteFile::Close() { return file_.Close(); }

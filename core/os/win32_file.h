// Disk files below the file streams: the plain handle, the buffered reader
// and the writer. Names are trusted engine paths (see core/os_path.h); only
// regular files open.
#pragma once

#include <cstdint>
#include <limits>

// Returned by Tell when the position cannot be read.
inline constexpr std::uint64_t kFileInvalidPosition = std::numeric_limits<std::uint64_t>::max();

class CWin32File {
public:
    enum : std::uint32_t {
        kModeRead = 0,         // an existing file
        kModeWriteCreate = 1,  // created, or truncated when it exists
        kModeWriteOpen = 2,    // opened as it is, or created
    };

    CWin32File() = default;
    CWin32File(const CWin32File&) = delete;
    CWin32File& operator=(const CWin32File&) = delete;
    ~CWin32File();

    // Closes any file held, then opens; false for an unknown mode.
    bool Open(const char* name, std::uint32_t mode);
    // Closing a closed file succeeds.
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }
    bool GetFileSize64(std::uint64_t* size) const;
    std::uint64_t GetSize() const;  // 0 when it cannot be read
    // Last write as a count of 100 ns since 1601 (UTC); 0 when unknown.
    std::uint64_t GetFileTime() const;

    // The system pointer: set, move to the end, read.
    bool Seek(std::uint64_t position);
    bool SeekToEnd();
    std::uint64_t Tell() const;
    // Reads until length bytes came or the file ended; -1 on an error.
    long long ReadSome(void* buffer, std::uint64_t length);
    bool WriteAll(const void* buffer, std::uint64_t length);
    // Commits what was written to the disk (its data, not every attribute).
    bool Sync();

    int GetHandle() const { return fd_; }

private:
    int fd_ = -1;
};

class CWin32ReadFile {
public:
    // Requests this size or larger bypass the buffer.
    static constexpr std::uint32_t kDirectReadSize = 2048;

    CWin32ReadFile();
    CWin32ReadFile(const CWin32ReadFile&) = delete;
    CWin32ReadFile& operator=(const CWin32ReadFile&) = delete;

    virtual bool Open(const char* name);
    virtual bool IsOpen() const;
    // Exactly length bytes; on failure all length bytes are zeros and false returns.
    virtual bool Read(void* buffer, std::uint32_t length);
    virtual bool Seek(std::uint64_t position);
    virtual bool SeekToEnd();
    // The position of the next byte Read gives; kFileInvalidPosition on failure.
    virtual std::uint64_t Tell() const;
    virtual bool IsEOF() const;
    virtual std::uint64_t GetSize() const;
    virtual std::uint64_t GetFileTime() const;
    virtual bool Close();
    virtual ~CWin32ReadFile();

    // The system file, for its size and handle.
    const CWin32File& GetFile() const { return file_; }
    std::uint32_t GetBufferedCount() const { return fill_ - position_; }

private:
    void EmptyBuffer() { position_ = fill_ = 0; }

    CWin32File file_;
    unsigned char* buffer_;  // from the read-buffer pool; null leaves every read direct
    std::uint32_t position_ = 0;
    std::uint32_t fill_ = 0;
};

class CWin32WriteFile {
public:
    CWin32WriteFile() = default;
    CWin32WriteFile(const CWin32WriteFile&) = delete;
    CWin32WriteFile& operator=(const CWin32WriteFile&) = delete;

    // Appending opens (or creates) the file and moves to its end; otherwise the
    // file is created anew.
    virtual bool Open(const char* name, bool append);
    virtual bool IsOpen() const;
    // True only when every byte was written.
    virtual bool Write(const void* buffer, std::uint32_t length);
    virtual bool Seek(std::uint64_t position);
    virtual bool SeekToEnd();
    virtual std::uint64_t Tell() const;
    virtual bool IsEOF() const;
    virtual std::uint64_t GetSize() const;
    virtual bool Close();
    virtual ~CWin32WriteFile();
    // Commits what was written to the disk.
    bool Sync() { return file_.Sync(); }

    const CWin32File& GetFile() const { return file_; }

private:
    CWin32File file_;
};

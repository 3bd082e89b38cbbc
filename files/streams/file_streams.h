// Streams over disk files, through the buffered reader and the writer.
#pragma once

#include <cstdint>

#include "core/os/win32_file.h"
#include "qv_stream.h"

class CFileInStream final : public IInStream {
public:
    CFileInStream() = default;

    // Opens for reading and takes the size; false leaves nothing open.
    bool Open(const char* path);

    void Release() override;
    QVResult Read(void* buffer, std::uint32_t length) override;
    QVResult ReadString(char* buffer, std::uint32_t size) override;
    bool ErrorStatus() override { return error_; }
    bool CanSeek() override { return true; }
    // May stand past the end; the next read then fails.
    QVResult SeekTo(std::uint64_t position) override;
    std::uint64_t GetPos() override;
    std::uint64_t GetLen() override { return length_; }
    std::uint64_t GetFileTime() override { return file_.GetFileTime(); }

private:
    CWin32ReadFile file_;
    std::uint64_t length_ = 0;
    bool error_ = false;
};

class CFileOutStream final : public IOutStream {
public:
    CFileOutStream() = default;

    bool Open(const char* path, bool append) { return file_.Open(path, append); }
    // Commits what was written to the disk, then closes the file; false
    // when either fails or a write failed before.
    bool SyncAndClose();

    void Release() override;
    QVResult Write(const void* buffer, std::uint32_t length) override;
    QVResult WriteString(const char* text) override;
    // Set by any failed write, seek or position query.
    bool ErrorStatus() override { return error_; }
    bool CanSeek() override { return true; }
    QVResult SeekTo(std::uint64_t position) override;
    std::uint64_t GetPos() override;

private:
    CWin32WriteFile file_;
    bool error_ = false;
};

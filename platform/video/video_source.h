// The bytes a video is read from: a caller's memory block, never read past
// its size, or a disk file. Seeks outside the bytes are refused.
#pragma once

#include <cstdint>
#include <cstdio>

class VideoSource {
public:
    VideoSource() = default;
    VideoSource(const VideoSource&) = delete;
    VideoSource& operator=(const VideoSource&) = delete;
    ~VideoSource() { Close(); }

    void OpenMemory(const void* data, std::uint64_t size);
    // False when the path is no regular file, or it cannot be opened or its
    // size read.
    bool OpenFile(const char* path);
    void Close();

    // Bytes read (0 at the end), or -1 on a read error.
    std::int64_t Read(std::uint8_t* buffer, std::uint64_t size);
    // The new position, or -1 when it would leave the bytes.
    std::int64_t Seek(std::int64_t offset, int whence);
    std::uint64_t Size() const { return size_; }

private:
    const std::uint8_t* data_ = nullptr;
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
};

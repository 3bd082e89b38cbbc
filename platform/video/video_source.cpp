/*
 * Serves reads and seeks from one position measured against one known size, so memory and file
 * behave alike at their ends. Each open first closes what was there and sets at most one of data_
 * and file_, and Read picks its path by that. For a file, position_ runs beside the C stream's own
 * position, so the two must move together.
 */
#include "platform/video/video_source.h"

#include <cstring>
#include <filesystem>

// Keeps the caller's pointer without a copy, so the block must outlive the reads.
void VideoSource::OpenMemory(const void* data, std::uint64_t size) {
    Close();
    data_ = static_cast<const std::uint8_t*>(data);
    size_ = data_ ? size : 0;
}

bool VideoSource::OpenFile(const char* path) {
    Close();
    if (!path || !*path) return false;
    // Only a regular file: opening a pipe would wait for a writer.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    file_ = std::fopen(path, "rb");
    if (!file_) return false;
    if (std::fseek(file_, 0, SEEK_END) != 0) {
        Close();
        return false;
    }
    const long end = std::ftell(file_);
    if (end < 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
        Close();
        return false;
    }
    size_ = static_cast<std::uint64_t>(end);
    return true;
}

void VideoSource::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    data_ = nullptr;
    size_ = 0;
    position_ = 0;
}

std::int64_t VideoSource::Read(std::uint8_t* buffer, std::uint64_t size) {
    if (position_ >= size_ || size == 0) return 0;
    // Compared by subtraction, which cannot wrap after the check above: at position 90 of 100, a
    // request for 20 gives 10.
    const std::uint64_t count = size < size_ - position_ ? size : size_ - position_;
    if (data_) {
        std::memcpy(buffer, data_ + position_, count);
    } else if (!file_ || std::fread(buffer, 1, count, file_) != count) {
        return -1;
    }
    position_ += count;
    return static_cast<std::int64_t>(count);
}

std::int64_t VideoSource::Seek(std::int64_t offset, int whence) {
    std::int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<std::int64_t>(position_);
    else if (whence == SEEK_END) base = static_cast<std::int64_t>(size_);
    else if (whence != SEEK_SET) return -1;
    if ((offset > 0 && base > INT64_MAX - offset)) return -1;
    const std::int64_t target = base + offset;
    // The end itself is a valid target; a Read there returns 0.
    if (target < 0 || static_cast<std::uint64_t>(target) > size_) return -1;
    if (file_ && std::fseek(file_, static_cast<long>(target), SEEK_SET) != 0) return -1;
    position_ = static_cast<std::uint64_t>(target);
    return target;
}

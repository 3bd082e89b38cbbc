// A read stream over a byte buffer, for tests of the binary readers. A read
// past the end zero-fills, fails, and the error sticks. With knownLength
// false it reports length 0, as streams that cannot tell do. With an error
// mark, every byte is delivered but the error status is set once a read
// reaches the mark: a stream that failed on the way while its readers saw
// nothing wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "qv_stream.h"

class ByteInStream final : public IInStream {
public:
    explicit ByteInStream(std::vector<std::uint8_t> data, bool knownLength = true,
                          std::size_t errorMark = static_cast<std::size_t>(-1))
        : data_(std::move(data)), known_(knownLength), errorMark_(errorMark) {}
    void Release() override {}
    QVResult Read(void* buffer, std::uint32_t length) override {
        if (error_ || length > data_.size() - position_) {
            error_ = true;
            std::memset(buffer, 0, length);
            return QV_ERROR;
        }
        std::memcpy(buffer, data_.data() + position_, length);
        position_ += length;
        if (position_ > errorMark_) markedError_ = true;
        return QV_OK;
    }
    QVResult ReadString(char*, std::uint32_t) override { return QV_ERROR; }
    bool ErrorStatus() override { return error_ || markedError_; }
    bool CanSeek() override { return false; }
    QVResult SeekTo(std::uint64_t) override { return QV_ERROR; }
    std::uint64_t GetPos() override { return position_; }
    std::uint64_t GetLen() override { return known_ ? data_.size() : 0; }
    std::uint64_t GetFileTime() override { return 0; }
    bool AtEnd() const { return position_ == data_.size(); }

private:
    std::vector<std::uint8_t> data_;
    bool known_;
    std::size_t errorMark_;
    std::size_t position_ = 0;
    bool error_ = false;
    bool markedError_ = false;
};

/*
 * Checks promised byte counts against the source and serves a section's reads. Require and Read
 * share ahead_, whose unread bytes start at next_, and the totals read_ and required_ that
 * Finished compares. Once error_ is set, every later Require and Read fails.
 */
#include "files/streams/section_stream.h"

#include <algorithm>
#include <cstring>

#include "files/streams/stream_string.h"

namespace {

// Read-ahead grows by at most this much per read of the source.
constexpr std::uint64_t kAheadStep = 64 * 1024;

}  // namespace

bool CSectionStream::Require(std::uint64_t bytes) {
    if (error_) return false;
    if (bytes > UINT64_MAX - read_) {
        error_ = true;
        return false;
    }
    // The furthest promise is kept: after 10 bytes read, Require(20) gives 30, and Require(5) at
    // that point leaves it at 30.
    required_ = std::max(required_, read_ + bytes);
    const std::uint64_t length = source_.GetLen();
    if (length != 0) {
        // Read-ahead happens only on streams that cannot tell their length.
        const std::uint64_t position = source_.GetPos();
        const std::uint64_t left = length > position ? length - position : 0;
        if (bytes > left) error_ = true;
        return !error_;
    }
    if (bytes <= Buffered()) return true;
    // Dropping the consumed bytes makes ahead_.size() the unread count: with 3 of 8 consumed and
    // 12 wanted, 5 stay and 7 are read.
    ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(next_));
    next_ = 0;
    std::uint64_t missing = bytes - ahead_.size();
    while (missing > 0) {
        const auto step = static_cast<std::uint32_t>(std::min(missing, kAheadStep));
        const std::size_t at = ahead_.size();
        ahead_.resize(at + step);
        if (source_.Read(ahead_.data() + at, step) != QV_OK) {
            // next_ is already 0 here, so Buffered() becomes 0 instead of wrapping.
            ahead_.clear();
            error_ = true;
            return false;
        }
        missing -= step;
    }
    return true;
}

QVResult CSectionStream::Read(void* buffer, std::uint32_t length) {
    auto* out = static_cast<unsigned char*>(buffer);
    if (!error_) {
        const auto fromAhead = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, Buffered()));
        if (fromAhead > 0) std::memcpy(out, ahead_.data() + next_, fromAhead);
        next_ += fromAhead;
        // One read may straddle both places, taking its tail from the source.
        if (fromAhead == length || source_.Read(out + fromAhead, length - fromAhead) == QV_OK) {
            read_ += length;
            return QV_OK;
        }
    }
    error_ = true;
    std::memset(buffer, 0, length);
    return QV_ERROR;
}

QVResult CSectionStream::ReadString(char* buffer, std::uint32_t size) { return StreamReadString(this, buffer, size); }

// Fixtures of the timer tests: streams over byte vectors with the engine's
// stream rules (so these tests need no file layer), a writer of hand-made
// saved blocks, and a replaceable clock.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/os/os_time.h"
#include "qv_stream.h"
#include "support/byte_in_stream.h"
#include "support/little_endian.h"

using Bytes = std::vector<std::uint8_t>;

using TimerMemIn = ByteInStream;

// Appends to a byte buffer of limited capacity. Like a fixed memory output
// stream, a write that does not fit fails by its result only.
class TimerMemOut final : public IOutStream {
public:
    explicit TimerMemOut(std::size_t capacity = std::numeric_limits<std::size_t>::max()) : capacity_(capacity) {}
    void Release() override {}
    QVResult Write(const void* buffer, std::uint32_t length) override {
        if (length > capacity_ - data_.size()) return QV_ERROR;
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        data_.insert(data_.end(), bytes, bytes + length);
        return QV_OK;
    }
    QVResult WriteString(const char*) override { return QV_ERROR; }
    bool ErrorStatus() override { return false; }
    bool CanSeek() override { return false; }
    QVResult SeekTo(std::uint64_t) override { return QV_ERROR; }
    std::uint64_t GetPos() override { return data_.size(); }
    const Bytes& Data() const { return data_; }

private:
    std::size_t capacity_;
    Bytes data_;
};

// Hand-built little-endian blocks, written independently of the codec.
class BlockBuilder {
public:
    BlockBuilder& U8(std::uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    BlockBuilder& U32(std::uint32_t v) {
        le_Append(bytes_, v, 4);
        return *this;
    }
    BlockBuilder& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    BlockBuilder& F32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    BlockBuilder& F64(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        le_Append(bytes_, bits, 8);
        return *this;
    }

    struct Record {
        std::int32_t index = 0;
        std::uint32_t frameMs = 0;
        float frameSeconds = 0.0f;
        std::uint32_t totalMs = 0;
        double totalSeconds = 0.0;
        double carry = 0.0;
        std::uint32_t numerator = 1;
        std::uint32_t denominator = 1;
        std::uint32_t minStep = 0;
        std::uint32_t maxStep = 0xFFFFFFFFu;
        std::uint8_t paused = 0;
    };
    BlockBuilder& Timer(const Record& r) {
        return I32(r.index)
            .U32(r.frameMs)
            .F32(r.frameSeconds)
            .U32(r.totalMs)
            .F64(r.totalSeconds)
            .F64(r.carry)
            .U32(r.numerator)
            .U32(r.denominator)
            .U32(r.minStep)
            .U32(r.maxStep)
            .U8(r.paused);
    }
    // A children list: the count, then the indices.
    BlockBuilder& Children(std::initializer_list<std::int32_t> indices) {
        U32(static_cast<std::uint32_t>(indices.size()));
        for (std::int32_t i : indices) I32(i);
        return *this;
    }
    // Plain timers 0 .. count-1 followed by the given children lists.
    static Bytes Plain(std::uint32_t count, std::initializer_list<std::initializer_list<std::int32_t>> lists) {
        BlockBuilder b;
        b.U32(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            Record r;
            r.index = static_cast<std::int32_t>(i);
            b.Timer(r);
        }
        for (const auto& list : lists) b.Children(list);
        return b.Take();
    }

    Bytes Take() { return std::move(bytes_); }

private:
    Bytes bytes_;
};

// Replaces the engine clock for the life of a test.
class TimerClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        nanos() = 1'000'000'000ull;
        os_SetClockSource(&Clock);
        os_InitTimer();
    }
    void TearDown() override {
        os_SetClockSource(nullptr);
        os_InitTimer();
    }
    static void AdvanceMs(std::uint64_t ms) { nanos() += ms * 1'000'000ull; }

private:
    static std::atomic<std::uint64_t>& nanos() {
        static std::atomic<std::uint64_t> value{0};
        return value;
    }
    static std::uint64_t Clock() { return nanos().load(); }
};

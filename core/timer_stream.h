// The byte streams a timer block is written to and read from, and the
// little-endian field codec over them.
//
// The streams keep the engine's stream rules: a failed Read fills the whole
// destination with zeros and sets a sticky error flag; a failed Write is
// reported by its result (some output streams never set their flag). Any
// engine stream fits behind these two classes through the forwarders below.
#pragma once

#include <cstdint>

#include "qv_result.h"

class CTimerInStream {
public:
    virtual QVResult Read(void* buffer, std::uint32_t length) = 0;
    virtual bool ErrorStatus() = 0;
    virtual std::uint64_t GetPos() = 0;
    // The length of the data; 0 when the stream does not know it.
    virtual std::uint64_t GetLen() = 0;

protected:
    ~CTimerInStream() = default;
};

class CTimerOutStream {
public:
    virtual QVResult Write(const void* buffer, std::uint32_t length) = 0;
    virtual bool ErrorStatus() = 0;

protected:
    ~CTimerOutStream() = default;
};

// Forwarders from any stream with the engine's operations (IInStream and
// IOutStream among them):
//     CTimerInStreamOf<IInStream> in(*stream);
//     side.RestoreTimers(in);
template <class Stream>
class CTimerInStreamOf final : public CTimerInStream {
public:
    explicit CTimerInStreamOf(Stream& stream) : stream_(stream) {}
    QVResult Read(void* buffer, std::uint32_t length) override { return stream_.Read(buffer, length); }
    bool ErrorStatus() override { return stream_.ErrorStatus(); }
    std::uint64_t GetPos() override { return stream_.GetPos(); }
    std::uint64_t GetLen() override { return stream_.GetLen(); }

private:
    Stream& stream_;
};

template <class Stream>
class CTimerOutStreamOf final : public CTimerOutStream {
public:
    explicit CTimerOutStreamOf(Stream& stream) : stream_(stream) {}
    QVResult Write(const void* buffer, std::uint32_t length) override { return stream_.Write(buffer, length); }
    bool ErrorStatus() override { return stream_.ErrorStatus(); }

private:
    Stream& stream_;
};

// Reads little-endian fields. After the first failure every field reads as 0.
class CTimerFieldReader {
public:
    explicit CTimerFieldReader(CTimerInStream& stream) : stream_(stream) {}

    std::uint8_t U8();
    std::uint32_t U32();
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    float F32();
    double F64();

    bool Failed() const { return failed_; }
    // Bytes left when the stream knows its length, else UINT64_MAX.
    std::uint64_t Remaining();

private:
    bool Bytes(unsigned char* out, std::uint32_t length);

    CTimerInStream& stream_;
    bool failed_ = false;
};

// Writes little-endian fields. After the first failure nothing more is written.
class CTimerFieldWriter {
public:
    explicit CTimerFieldWriter(CTimerOutStream& stream) : stream_(stream) {}

    void U8(std::uint8_t value);
    void U32(std::uint32_t value);
    void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
    void F32(float value);
    void F64(double value);

    bool Failed() const { return failed_; }

private:
    void Bytes(const unsigned char* bytes, std::uint32_t length);

    CTimerOutStream& stream_;
    bool failed_ = false;
};

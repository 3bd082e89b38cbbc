// Field access of the saved-game stream that remembers the first failure,
// so a record is read or written field by field and checked once.
#pragma once

#include <cstdint>
#include <cstring>

#include "qv_math_rotation.h"
#include "qv_math_vector.h"
#include "qv_stream.h"

// Reads and writes the fields of a save as little-endian bytes, with strings left to the stream's
// own format. CSaveReader and CSaveWriter both remember the first failure: later reads give zeros,
// later writes do nothing, and the caller asks Ok once after a group of fields. CCheckedOutStream
// sits between a CSaveWriter and the real stream, so that code writing to the stream directly has
// its failures remembered too. None of the three owns its stream, which must outlive it.
class CSaveReader {
public:
    explicit CSaveReader(IInStream& stream) : stream_(stream) {}

    IInStream& Stream() { return stream_; }
    bool Ok() const { return ok_; }
    void Fail() { ok_ = false; }
    std::uint64_t Pos() { return stream_.GetPos(); }
    std::uint64_t Len() { return stream_.GetLen(); }
    // Bytes after the position; 0 past the end or for a stream without a length.
    std::uint64_t Left() {
        const std::uint64_t length = Len();
        const std::uint64_t at = Pos();
        return length > at ? length - at : 0;
    }

    // On failure the output is zeroed, so callers work with defined values until they ask Ok. Once
    // failed, the stream is not read again. A count of 0 touches neither stream nor buffer.
    void Bytes(void* out, std::uint32_t count) {
        if (count == 0) return;
        if (!ok_ || stream_.Read(out, count) != QV_OK || stream_.ErrorStatus()) {
            ok_ = false;
            std::memset(out, 0, count);
        }
    }
    std::uint8_t U8() {
        std::uint8_t b[1];
        Bytes(b, 1);
        return b[0];
    }
    std::uint16_t U16() {
        std::uint8_t b[2];
        Bytes(b, 2);
        // Low byte first: 0x34 0x12 reads as 0x1234.
        return static_cast<std::uint16_t>(b[0] | b[1] << 8);
    }
    std::uint32_t U32() {
        std::uint8_t b[4];
        Bytes(b, 4);
        // The top byte is made unsigned before the shift; as an int, 0x80 << 24 would run into the
        // sign bit.
        return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    float F32() {
        const std::uint32_t bits = U32();
        float value;
        // Copies the bit pattern without converting the number: 0x3F800000 becomes 1.0.
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
    QVVector Vector() {
        QVVector v;
        v.x = F32();
        v.y = F32();
        v.z = F32();
        return v;
    }
    QVRotation Rotation() {
        QVRotation r;
        r.x = F32();
        r.y = F32();
        r.z = F32();
        r.w = F32();
        return r;
    }
    // Keeps size - 1 bytes, skips the rest; a string running past the end fails.
    void String(char* buffer, std::uint32_t size) {
        // Terminated first, so a failure leaves an empty string. This needs a size of at least 1.
        buffer[0] = '\0';
        if (!ok_) return;
        const std::uint64_t at = Pos();
        std::uint8_t count[2] = {};
        if (at + 2 > Len()) {
            ok_ = false;
            return;
        }
        Bytes(count, 2);
        // The two count bytes are included: a string of 5 at position 10 needs a stream of at
        // least 10 + 2 + 5 = 17 bytes.
        if (ok_ && at + 2 + (count[0] | count[1] << 8) > Len()) {
            ok_ = false;
            return;
        }
        // Goes back to the count, because ReadString reads it itself.
        if (ok_ && (stream_.SeekTo(at) != QV_OK || stream_.ReadString(buffer, size) != QV_OK ||
                    stream_.ErrorStatus())) {
            ok_ = false;
            buffer[0] = '\0';
        }
    }
    bool Seek(std::uint64_t position) {
        // The very end is a valid position, one byte further is not. A failed reader stays where
        // it is and returns false.
        if (!ok_ || position > Len() || stream_.SeekTo(position) != QV_OK) ok_ = false;
        return ok_;
    }
    // Moves on by count bytes, inside the stream.
    bool Skip(std::uint64_t count) { return Seek(Pos() + count); }

private:
    IInStream& stream_;
    bool ok_ = true;
};

class CSaveWriter {
public:
    explicit CSaveWriter(IOutStream& stream) : stream_(stream) {}

    IOutStream& Stream() { return stream_; }
    // Asks the stream as well, which catches failures of code that wrote to it without this
    // writer.
    bool Ok() { return ok_ && !stream_.ErrorStatus(); }
    void Fail() { ok_ = false; }
    std::uint64_t Pos() { return stream_.GetPos(); }

    void Bytes(const void* data, std::uint32_t count) {
        if (count == 0 || !ok_) return;
        if (stream_.Write(data, count) != QV_OK) ok_ = false;
    }
    void U8(std::uint8_t value) { Bytes(&value, 1); }
    void U16(std::uint16_t value) {
        const std::uint8_t b[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
        Bytes(b, 2);
    }
    void U32(std::uint32_t value) {
        const std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        Bytes(b, 4);
    }
    void F32(float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        U32(bits);
    }
    void Vector(const QVVector& v) {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Rotation(const QVRotation& r) {
        F32(r.x);
        F32(r.y);
        F32(r.z);
        F32(r.w);
    }
    void String(const char* text) {
        // Null is written as an empty string, so the field is still there for the reader.
        if (ok_ && stream_.WriteString(text ? text : "") != QV_OK) ok_ = false;
    }
    void Seek(std::uint64_t position) {
        if (ok_ && stream_.SeekTo(position) != QV_OK) ok_ = false;
    }

private:
    IOutStream& stream_;
    bool ok_ = true;
};

// Wraps a stream a save writes to and keeps every failed write or seek, so
// that what a type's own save hook writes is checked too.
class CCheckedOutStream final : public IOutStream {
public:
    explicit CCheckedOutStream(IOutStream& inner) : inner_(inner) {}

    // Does nothing, as the wrapper belongs to whoever declared it and does not own the inner
    // stream.
    void Release() override {}
    QVResult Write(const void* buffer, std::uint32_t length) override { return Keep(inner_.Write(buffer, length)); }
    QVResult WriteString(const char* text) override { return Keep(inner_.WriteString(text)); }
    bool ErrorStatus() override { return failed_ || inner_.ErrorStatus(); }
    bool CanSeek() override { return inner_.CanSeek(); }
    QVResult SeekTo(std::uint64_t position) override { return Keep(inner_.SeekTo(position)); }
    std::uint64_t GetPos() override { return inner_.GetPos(); }

private:
    // Passes the result on unchanged and remembers a failure; failed_ is not cleared by later
    // writes that succeed.
    QVResult Keep(QVResult result) {
        if (result != QV_OK) failed_ = true;
        return result;
    }

    IOutStream& inner_;
    bool failed_ = false;
};

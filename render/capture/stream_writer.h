// An output stream over another one, which it owns: raw writes, position
// and size go through, and typed values are written as the little-endian
// sequence of their parts. It is also where DDS writes go.
#pragma once

#include <cstdint>

#include "qv_math_transform.h"
#include "qv_stream.h"
#include "render/image/dds.h"

class CStreamWriter final : public IOutStream {
public:
    enum class Ownership { Take, Borrow };
    // Takes the caller's reference to the stream, or, borrowing, leaves the
    // stream to its owner, who must keep it alive as long as the writer.
    explicit CStreamWriter(IOutStream* stream, Ownership ownership = Ownership::Take)
        : stream_(stream), owned_(ownership == Ownership::Take), dds_(*this) {}
    CStreamWriter(const CStreamWriter&) = delete;
    CStreamWriter& operator=(const CStreamWriter&) = delete;
    ~CStreamWriter() {
        if (owned_) SafeReleaseStream(&stream_);
    }

    // Destroys the writer, releasing the wrapped stream.
    void Release() override { delete this; }
    QVResult Write(const void* buffer, std::uint32_t length) override;
    QVResult WriteString(const char* text) override;
    bool ErrorStatus() override { return stream_->ErrorStatus(); }
    bool CanSeek() override { return stream_->CanSeek(); }
    QVResult SeekTo(std::uint64_t position) override { return stream_->SeekTo(position); }
    std::uint64_t GetPos() override { return stream_->GetPos(); }

    // The writer as r_WriteDDS takes it.
    IDDSWriter& AsDDSWriter() { return dds_; }

    QVResult WriteU8(std::uint8_t value);
    QVResult WriteU16(std::uint16_t value);
    QVResult WriteU32(std::uint32_t value);
    QVResult WriteU64(std::uint64_t value);
    QVResult WriteFloats(const float* values, std::uint32_t count);
    QVResult WriteVector2(float x, float y);
    QVResult WriteVector(const QVVector& vector);
    QVResult WriteVector4(float x, float y, float z, float w);
    QVResult WriteRotation(const QVRotation& rotation);
    QVResult WriteVectorAndFloat(const QVVector& vector, float value);
    QVResult WriteRigidTransform(const QVRigidTransform& transform);
    QVResult WriteTransform(const QVTransform& transform);

private:
    class DDSSink final : public IDDSWriter {
    public:
        explicit DDSSink(CStreamWriter& owner) : owner_(owner) {}
        bool Write(const void* data, std::uint32_t size) override { return owner_.Write(data, size) == QV_OK; }

    private:
        CStreamWriter& owner_;
    };

    IOutStream* stream_;
    bool owned_;
    DDSSink dds_;
};

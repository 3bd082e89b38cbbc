// Reads of a server record that fail, and stay failed, once the record has
// fewer bits than a field needs: a cut record never reads zeros in place of
// its missing bits. Positions and rotations come out finite.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "net/messages/message_hooks.h"
#include "net/messages/message_packing.h"
#include "net/packets/packet_reader.h"
#include "qv_math_rotation.h"
#include "qv_math_vector.h"

class RecordBits {
public:
    explicit RecordBits(CPacketReader& reader) : reader_(reader) {}

    std::uint32_t Take(std::uint32_t n) {
        if (!Need(n)) return 0;
        return reader_.ReadBits(n);
    }
    bool Flag() { return Take(1) != 0; }
    // Non-finite values read as the fallback.
    float Float(float fallback = 0.0f) {
        const float value = std::bit_cast<float>(Take(32));
        return std::isfinite(value) ? value : fallback;
    }
    QVVector Vector() {
        const float x = Float();
        const float y = Float();
        const float z = Float();
        return {x, y, z};
    }
    // A non-finite or zero quaternion reads as the identity.
    QVRotation Rotation() {
        QVRotation r;
        r.x = Float();
        r.y = Float();
        r.z = Float();
        r.w = Float();
        if (r.x == 0.0f && r.y == 0.0f && r.z == 0.0f && r.w == 0.0f) return QVRotation();
        return r;
    }
    QVVector PackedWorldPos() {
        if (!Need(48)) return {};
        return ReadPackedWorldPos(reader_, msg_GetWorldHooks(MessageFamily::Client));
    }
    QVVector CompressedPosition() {
        if (!Need(72)) return {};
        return ReadCompressedPosition(reader_, msg_GetCompress());
    }
    QVRotation CompressedRotation() {
        if (!Need(24)) return QVRotation();
        CPacketReader peek(reader_);
        const auto first = static_cast<std::int8_t>(peek.ReadBits(8));
        if (!Need(first < 0 ? 24 : 48)) return QVRotation();
        return ReadCompressedRotation(reader_, msg_GetCompress());
    }
    QVRotation YawByte() {
        if (!Need(8)) return QVRotation();
        return ReadYawByte(reader_);
    }
    // A string of at most size - 1 characters and its terminator; a longer
    // one, or one cut by the end of the record, fails.
    bool String(char* buffer, std::uint32_t size) {
        for (std::uint32_t i = 0;; ++i) {
            const auto c = static_cast<char>(Take(8));
            if (!ok_) break;
            if (c == '\0') {
                buffer[i] = '\0';
                return true;
            }
            if (i + 1 >= size) return Fail();
            buffer[i] = c;
        }
        buffer[0] = '\0';
        return false;
    }
    bool Need(std::uint32_t n) {
        if (ok_ && reader_.GetBitsLeft() < n) ok_ = false;
        return ok_;
    }
    bool Fail() { return ok_ = false; }
    bool Ok() const { return ok_; }
    CPacketReader& Reader() { return reader_; }

private:
    CPacketReader& reader_;
    bool ok_ = true;
};

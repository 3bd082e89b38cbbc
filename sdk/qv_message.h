// The message objects through which the game modules build and read engine
// messages: a writer or a reader of bits with typed operations on top.
// Both are reference counted (qv_ref_counted.h): a new one has count 0, and
// every engine function handed one adds a reference on entry and releases it
// before returning, so a message nobody keeps is freed after its first use.
// The declaration order is the slot order (0-5 are CRefCounted's).
//
// Bits are packed least significant first. Reading past the end gives zero
// bits, so a cut message reads as zeros (an object reference as null).
// Positions and rotations read from a message are always finite.
#pragma once

#include <cstdint>

#include "qv_math_rotation.h"
#include "qv_math_vector.h"
#include "qv_ref_counted.h"
#include "qv_result.h"

class CPacketReader;
class CQVObject;
class CTimerNode;
class IQVMessageReader;

// Supplied by the game: turns its handles into 16-bit indices for a message
// and back. The engine calls only these two.
class IQVIndexedHandleTranslator {
public:
    // The handle of an index read from a message, in the reader's context.
    virtual void* HandleFromIndex(void* context, std::uint32_t index) = 0;
    // The index to write for a handle (the low 16 bits are sent).
    virtual std::uint32_t IndexFromHandle(void* handle) = 0;

protected:
    ~IQVIndexedHandleTranslator() = default;
};

// Bits a nested message may hold: its length travels in 16 bits.
inline constexpr std::uint32_t kQVMessageMaxNestedBits = 0xFFFF;

class IQVMessageWriter : public CRefCounted {
public:
    // Drops everything written, so the writer is empty.
    virtual void Reset() = 0;                                                             // 6
    // A new reader (count 0) over the bits written; the writer is empty
    // afterwards. Null when no reader can be made (the bits stay).
    virtual IQVMessageReader* Read() = 0;                                                 // 7
    virtual std::uint32_t Size() = 0;                                                     // 8
    // The low n bits (0-32) of the value.
    virtual QVResult WriteBits(std::uint32_t value, std::uint32_t n) = 0;                 // 9
    // n (0-64) bits: the low word first.
    virtual QVResult WriteBits64(std::uint32_t low, std::uint32_t high, std::uint32_t n) = 0;  // 10
    // n bits from the bytes (null writes zeros).
    virtual QVResult WriteData(const void* bytes, std::uint32_t n) = 0;                   // 11
    // The reader's length in 16 bits, then every bit of its range. A reader
    // of more than kQVMessageMaxNestedBits bits is refused with QV_OVERFLOW
    // and written as an empty nested message, so what follows stays aligned.
    virtual QVResult WriteMessage(IQVMessageReader* reader) = 0;                          // 12
    // Every bit of the reader's range, without a length.
    virtual QVResult WriteMessageRaw(IQVMessageReader* reader) = 0;                       // 13
    // Each character, then a zero one; null writes only the zero.
    virtual QVResult WriteString(const char* text) = 0;                                   // 14
    virtual QVResult WriteWString(const char16_t* text) = 0;                              // 15
    // 72 bits: a major component and two 16-bit fractions of it.
    virtual QVResult WriteCompressedPosition(const QVVector& position) = 0;               // 16
    // 48 bits: the position on the side's world grid.
    virtual QVResult WritePackedWorldPos(const QVVector& position) = 0;                   // 17
    // 24 or 48 bits.
    virtual QVResult WriteCompressedRotation(const QVRotation& rotation) = 0;             // 18
    // A reference the receiving side resolves; null (or an object the side
    // cannot name) reads as null.
    virtual QVResult WriteObject(CQVObject* object) = 0;                                  // 19
    // 8 bits: the heading only, 254 steps per turn.
    virtual QVResult WriteYawByte(const QVRotation& rotation) = 0;                        // 20
    // 16 bits; 0xFFFF when the translator or the handle is null.
    virtual QVResult WriteIndexedHandle(IQVIndexedHandleTranslator* translator, void* handle) = 0;  // 21
    // 32 bits: the timer's saved index, 0xFFFFFFFF for null.
    virtual QVResult WriteTimer(CTimerNode* timer) = 0;                                   // 22
    // 13 + 11 bits: a in [-pi, pi] and b in [-pi/2, pi/2], clamped to them.
    virtual QVResult WriteCompressedAngles(float a, float b) = 0;                         // 23
    virtual bool IsEmpty() = 0;                                                           // 24

protected:
    ~IQVMessageWriter() = default;
};

// Read operations move the position; each Peek twin returns the same value
// and leaves it. Every reader an operation returns is new, with count 0.
class IQVMessageReader : public CRefCounted {
public:
    virtual IQVMessageReader* Clone() = 0;                                                // 6
    // Over count bits from offset (bits past the range's start), cut to the
    // range. It starts at 0 unless this reader's position lies inside it.
    virtual IQVMessageReader* SubMessage(std::uint32_t offset, std::uint32_t count) = 0;  // 7
    virtual IQVMessageReader* SubMessageToEnd(std::uint32_t offset) = 0;                  // 8
    virtual std::uint32_t Size() = 0;                                                     // 9
    // position = clamp(position + count, 0, length).
    virtual void Skip(std::int32_t count) = 0;                                            // 10
    // position = min(position, length).
    virtual void Seek(std::uint32_t position) = 0;                                        // 11
    virtual std::uint32_t Tell() = 0;                                                     // 12
    virtual std::uint32_t BitsLeft() = 0;                                                 // 13
    virtual bool IsAtEnd() = 0;                                                           // 14
    virtual std::uint32_t ReadBits(std::uint32_t n) = 0;                                  // 15
    virtual std::uint64_t ReadBits64(std::uint32_t n) = 0;                                // 16
    // The buffer holds (n + 7) / 8 bytes; null skips the bits.
    virtual void ReadData(void* buffer, std::uint32_t n) = 0;                             // 17
    // A 16-bit length, then a reader over that many bits (cut at the end).
    virtual IQVMessageReader* ReadMessage() = 0;                                          // 18
    // At most size - 1 characters are kept, always terminated; the whole
    // string is consumed. Returns its full length.
    virtual std::uint32_t ReadString(char* buffer, std::uint32_t size) = 0;               // 19
    virtual std::uint32_t ReadWString(char16_t* buffer, std::uint32_t size) = 0;          // 20
    virtual QVVector ReadCompressedPosition() = 0;                                        // 21
    virtual QVVector ReadPackedWorldPos() = 0;                                            // 22
    virtual QVRotation ReadCompressedRotation() = 0;                                      // 23
    virtual CQVObject* ReadObject() = 0;                                                  // 24
    // A rotation about the vertical axis only.
    virtual QVRotation ReadYawByte() = 0;                                                 // 25
    // Null when the translator or the context is null or the index is 0xFFFF.
    virtual void* ReadIndexedHandle(IQVIndexedHandleTranslator* translator, void* context) = 0;  // 26
    virtual void ReadCompressedAngles(float* a, float* b) = 0;                            // 27
    // The side's timer with that saved index; null for 0xFFFFFFFF or none.
    virtual CTimerNode* ReadTimer() = 0;                                                  // 28
    virtual std::uint32_t PeekBits(std::uint32_t n) = 0;                                  // 29
    virtual std::uint64_t PeekBits64(std::uint32_t n) = 0;                                // 30
    virtual void PeekData(void* buffer, std::uint32_t n) = 0;                             // 31
    virtual IQVMessageReader* PeekMessage() = 0;                                          // 32
    virtual std::uint32_t PeekString(char* buffer, std::uint32_t size) = 0;               // 33
    virtual std::uint32_t PeekWString(char16_t* buffer, std::uint32_t size) = 0;          // 34
    virtual QVVector PeekCompressedPosition() = 0;                                        // 35
    virtual QVVector PeekPackedWorldPos() = 0;                                            // 36
    virtual QVRotation PeekCompressedRotation() = 0;                                      // 37
    virtual CQVObject* PeekObject() = 0;                                                  // 38
    virtual QVRotation PeekYawByte() = 0;                                                 // 39
    virtual void* PeekIndexedHandle(IQVIndexedHandleTranslator* translator, void* context) = 0;  // 40
    // A new reader of this reader's pooled family over a copy of the given one.
    virtual IQVMessageReader* CreateReader(const CPacketReader& reader) = 0;              // 41

protected:
    ~IQVMessageReader() = default;
};

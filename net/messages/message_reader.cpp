/*
 * Implements the reader operations that need more than a direct call to the packet reader. The
 * family chosen at construction picks the hook tables, and the private From helpers work on
 * whichever packet reader they are given: reader_ for a read, a temporary copy for a peek.
 * Sub-messages, nested messages and new readers all end in CreateReader, which makes them in a
 * pooled family.
 */
#include "net/messages/message_reader.h"

#include "net/messages/message_factory.h"
#include "net/messages/message_packing.h"

namespace {

constexpr std::uint32_t kNestedLengthBits = 16;
constexpr std::uint32_t kNoIndex = 0xFFFF;

}  // namespace

// A saved-game reader has to be made by its own function here, since CreateReader would turn it
// into a server reader that decodes object references differently.
IQVMessageReader* CMessageReaderBase::Clone() {
    if (family_ == MessageFamily::Saved) return CreateMessageReader(reader_);
    return CreateReader(reader_);
}

IQVMessageReader* CMessageReaderBase::SubMessage(std::uint32_t offset, std::uint32_t count) {
    CPacketReader sub;
    sub.InitSubRange(reader_, offset, count);
    return CreateReader(sub);
}

IQVMessageReader* CMessageReaderBase::SubMessageToEnd(std::uint32_t offset) {
    return SubMessage(offset, 0xFFFFFFFF);  // cut to the range
}

void CMessageReaderBase::Skip(std::int32_t count) {
    // Added in 64 bits so that the sum can be negative or pass 32 bits before it is clamped. At
    // position 10, a count of -20 gives -10 and seeks to 0, where an unsigned sum would wrap to a
    // huge position.
    const std::int64_t target = std::int64_t{reader_.GetPosition()} + count;
    reader_.SetPosition(target < 0 ? 0 : static_cast<std::uint32_t>(target > UINT32_MAX ? UINT32_MAX : target));
}

// Reads the 16-bit length, makes a reader over that many bits and moves the given reader past
// them.
IQVMessageReader* CMessageReaderBase::NestedMessage(CPacketReader& from) {
    const std::uint32_t length = from.ReadBits(kNestedLengthBits);
    const std::uint32_t start = from.GetPosition();
    CPacketReader sub;
    sub.InitSubRange(from, start, length);
    const std::uint64_t end = std::uint64_t{start} + length;
    // A length that runs past the end stops at the end. With 100 bits in all, a start of 16 and a
    // length of 200, the sum is 216 and the position becomes 100.
    from.SetPosition(end > from.GetLength() ? from.GetLength() : static_cast<std::uint32_t>(end));
    return CreateReader(sub);
}

QVVector CMessageReaderBase::CompressedPositionFrom(CPacketReader& from) const {
    // The leading :: is needed because the member of the same name hides the free function.
    return ::ReadCompressedPosition(from, msg_GetCompress());
}

QVVector CMessageReaderBase::PackedWorldPosFrom(CPacketReader& from) const {
    return ::ReadPackedWorldPos(from, msg_GetWorldHooks(family_));
}

QVRotation CMessageReaderBase::CompressedRotationFrom(CPacketReader& from) const {
    return ::ReadCompressedRotation(from, msg_GetCompress());
}

CQVObject* CMessageReaderBase::ObjectFrom(CPacketReader& from) const {
    if (family_ == MessageFamily::Saved) return ReadSavedObjectRef(from, msg_GetSavedObjectHooks());
    return ReadPooledObjectRef(from, msg_GetObjectHooks(family_));
}

void* CMessageReaderBase::IndexedHandleFrom(CPacketReader& from, IQVIndexedHandleTranslator* translator,
                                            void* context) {
    // Read before the checks, so the 16 bits are consumed even when the result is null.
    const std::uint32_t index = from.ReadBits(16);
    if (!translator || !context || index == kNoIndex) return nullptr;
    return translator->HandleFromIndex(context, index);
}

QVRotation CMessageReaderBase::ReadYawByte() { return ::ReadYawByte(reader_); }

void CMessageReaderBase::ReadCompressedAngles(float* a, float* b) { ::ReadCompressedAngles(reader_, a, b); }

CTimerNode* CMessageReaderBase::ReadTimer() { return ReadTimerRef(reader_, family_); }

// --- peeks: the same reads on a copy ----------------------------------------

std::uint32_t CMessageReaderBase::PeekBits(std::uint32_t n) {
    CPacketReader copy(reader_);
    return copy.ReadBits(n);
}

std::uint64_t CMessageReaderBase::PeekBits64(std::uint32_t n) {
    CPacketReader copy(reader_);
    return copy.ReadBits64(n);
}

void CMessageReaderBase::PeekData(void* buffer, std::uint32_t n) {
    CPacketReader copy(reader_);
    copy.ReadData(buffer, n);
}

// Only this reader's position is left alone; the call still creates a reader for the nested
// message.
IQVMessageReader* CMessageReaderBase::PeekMessage() {
    CPacketReader copy(reader_);
    return NestedMessage(copy);
}

std::uint32_t CMessageReaderBase::PeekString(char* buffer, std::uint32_t size) {
    CPacketReader copy(reader_);
    return copy.ReadString(buffer, size);
}

std::uint32_t CMessageReaderBase::PeekWString(char16_t* buffer, std::uint32_t size) {
    CPacketReader copy(reader_);
    return copy.ReadWString(buffer, size);
}

QVVector CMessageReaderBase::PeekCompressedPosition() {
    CPacketReader copy(reader_);
    return CompressedPositionFrom(copy);
}

QVVector CMessageReaderBase::PeekPackedWorldPos() {
    CPacketReader copy(reader_);
    return PackedWorldPosFrom(copy);
}

QVRotation CMessageReaderBase::PeekCompressedRotation() {
    CPacketReader copy(reader_);
    return CompressedRotationFrom(copy);
}

CQVObject* CMessageReaderBase::PeekObject() {
    CPacketReader copy(reader_);
    // The lookup hook runs here just as it does for a real read.
    return ObjectFrom(copy);
}

QVRotation CMessageReaderBase::PeekYawByte() {
    CPacketReader copy(reader_);
    return ::ReadYawByte(copy);
}

void* CMessageReaderBase::PeekIndexedHandle(IQVIndexedHandleTranslator* translator, void* context) {
    CPacketReader copy(reader_);
    return IndexedHandleFrom(copy, translator, context);
}

IQVMessageReader* CMessageReaderBase::CreateReader(const CPacketReader& reader) {
    // For a saved-game reader the family passed here is Server, so the new reader resolves objects
    // by replication id and not by saved type and id.
    return CreateFamilyMessageReader(PooledFamily(), reader);
}

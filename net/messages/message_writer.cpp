/*
 * Implements the message writer by appending typed values to one packet writer, in call order and
 * with no type tags, so the receiver must read them back in the same order. The shared layouts
 * come from the free packing functions, given the hooks of this writer's family. Calls return
 * QV_OK except when a message to be embedded is null or, with a length prefix, too long. Read
 * turns what was written into a reader of the same family.
 */
#include "net/messages/message_writer.h"

#include "core/errors/error_report.h"
#include "core/memory/owned.h"
#include "net/messages/message_factory.h"
#include "net/messages/message_packing.h"
#include "net/messages/message_reader.h"

namespace {

// Every engine function handed a message holds it for the call, so one
// that nobody keeps is freed when the call ends.
using MessageHold = QVRef<IQVMessageReader>;

// Readers handed to the engine are always the engine's own.
CMessageReaderBase& EngineReader(IQVMessageReader* reader) { return *static_cast<CMessageReaderBase*>(reader); }

}  // namespace

// The reader is made empty and filled afterwards, so when creation fails the call returns before
// touching the written bits.
IQVMessageReader* CMessageWriterBase::Read() {
    IQVMessageReader* reader = CreateFamilyMessageReader(family_, CPacketReader());
    if (!reader) return nullptr;
    EngineReader(reader).Packet().FromWriter(writer_);
    return reader;
}

QVResult CMessageWriterBase::WriteBits(std::uint32_t value, std::uint32_t n) {
    writer_.WriteBits(value, n);
    return QV_OK;
}

QVResult CMessageWriterBase::WriteBits64(std::uint32_t low, std::uint32_t high, std::uint32_t n) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 2 give 0x100000002.
    writer_.WriteBits64(std::uint64_t{high} << 32 | low, n);
    return QV_OK;
}

QVResult CMessageWriterBase::WriteData(const void* bytes, std::uint32_t n) {
    writer_.WriteData(bytes, n);
    return QV_OK;
}

QVResult CMessageWriterBase::WriteMessage(IQVMessageReader* reader) {
    // Taken before the first return, so the message is held on the error paths as well as during
    // the copy.
    const MessageHold hold = MessageHold::Share(reader);
    if (!reader) return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, "IQVMessageWriter::WriteMessage", " ");
    const CPacketReader& packet = EngineReader(reader).Packet();
    // The length field has 16 bits: 65541 would be sent as 5. Writing 0 instead gives the receiver
    // an empty nested message, and the fields after it still line up.
    if (packet.GetLength() > kQVMessageMaxNestedBits) {
        // A wrapped length with all the bits behind it would misalign every
        // later field for the receiver.
        writer_.WriteBits(0, 16);
        return sys_ReportError(kReportFailure, QV_OVERFLOW, "IQVMessageWriter::WriteMessage",
                               "nested message of more than 65535 bits");
    }
    // The length must come first, since the reading side uses it to bound the nested reader and to
    // step over its bits.
    writer_.WriteBits(packet.GetLength(), 16);
    writer_.WritePacket(packet);
    return QV_OK;
}

// Appends the bits with no length in front, so the receiver reads them as part of the outer
// message and must know from its contents where they end.
QVResult CMessageWriterBase::WriteMessageRaw(IQVMessageReader* reader) {
    const MessageHold hold = MessageHold::Share(reader);
    if (!reader) return sys_ReportError(kReportArgument, QV_INVALIDPARAMS, "IQVMessageWriter::WriteMessageRaw", " ");
    writer_.WritePacket(EngineReader(reader).Packet());
    return QV_OK;
}

QVResult CMessageWriterBase::WriteString(const char* text) {
    writer_.WriteString(text);
    return QV_OK;
}

QVResult CMessageWriterBase::WriteWString(const char16_t* text) {
    writer_.WriteWString(text);
    return QV_OK;
}

QVResult CMessageWriterBase::WriteCompressedPosition(const QVVector& position) {
    ::WriteCompressedPosition(writer_, position, msg_GetCompress());
    return QV_OK;
}

QVResult CMessageWriterBase::WritePackedWorldPos(const QVVector& position) {
    ::WritePackedWorldPos(writer_, position, msg_GetWorldHooks(family_));
    return QV_OK;
}

QVResult CMessageWriterBase::WriteCompressedRotation(const QVRotation& rotation) {
    ::WriteCompressedRotation(writer_, rotation, msg_GetCompress());
    return QV_OK;
}

QVResult CMessageWriterBase::WriteObject(CQVObject* object) {
    // The same choice is made when reading an object; the two must agree, because the layouts
    // differ in length.
    if (family_ == MessageFamily::Saved) {
        WriteSavedObjectRef(writer_, object, msg_GetSavedObjectHooks());
    } else {
        WritePooledObjectRef(writer_, object, msg_GetObjectHooks(family_));
    }
    return QV_OK;
}

QVResult CMessageWriterBase::WriteYawByte(const QVRotation& rotation) {
    ::WriteYawByte(writer_, rotation);
    return QV_OK;
}

QVResult CMessageWriterBase::WriteIndexedHandle(IQVIndexedHandleTranslator* translator, void* handle) {
    // The condition covers both pointers, and the mask applies only to the translator's result.
    // Index 0x10005 would go out as 5, and one whose low 16 bits are 0xFFFF reads back as null, so
    // usable indices run from 0 to 0xFFFE.
    const std::uint32_t index = translator && handle ? translator->IndexFromHandle(handle) & 0xFFFF : 0xFFFF;
    writer_.WriteBits(index, 16);
    return QV_OK;
}

QVResult CMessageWriterBase::WriteTimer(CTimerNode* timer) {
    // Only the timer's saved index travels. The reader's family decides which side's list it is
    // looked up in.
    WriteTimerRef(writer_, timer);
    return QV_OK;
}

QVResult CMessageWriterBase::WriteCompressedAngles(float a, float b) {
    ::WriteCompressedAngles(writer_, a, b);
    return QV_OK;
}

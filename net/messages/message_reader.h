// The engine's message readers: one CPacketReader with the typed operations
// of IQVMessageReader on top; a Peek runs the read on a copy. The three
// classes differ only in their family and their storage.
#pragma once

#include "net/messages/message_hooks.h"
#include "net/packets/packet_reader.h"
#include "qv_message.h"

// Carries the whole behaviour of the three reader classes. Simple operations forward straight to
// reader_, while those that depend on the family or on a hook go through the private From helpers,
// which take the packet reader as a parameter so that a read and its peek share one decoding.
// Reads advance the position in reader_, so they must be called in the order the fields were
// written.
class CMessageReaderBase : public IQVMessageReader {
public:
    IQVMessageReader* Clone() override;
    IQVMessageReader* SubMessage(std::uint32_t offset, std::uint32_t count) override;
    IQVMessageReader* SubMessageToEnd(std::uint32_t offset) override;
    // Counted in bits, as are the offsets, counts and positions of the other methods.
    std::uint32_t Size() override { return reader_.GetLength(); }
    void Skip(std::int32_t count) override;
    // An absolute bit position, unlike Skip, which is relative to the current one and may go
    // backwards.
    void Seek(std::uint32_t position) override { reader_.SetPosition(position); }
    std::uint32_t Tell() override { return reader_.GetPosition(); }
    std::uint32_t BitsLeft() override { return reader_.GetBitsLeft(); }
    bool IsAtEnd() override { return reader_.IsAtEnd(); }
    std::uint32_t ReadBits(std::uint32_t n) override { return reader_.ReadBits(n); }
    std::uint64_t ReadBits64(std::uint32_t n) override { return reader_.ReadBits64(n); }
    void ReadData(void* buffer, std::uint32_t n) override { reader_.ReadData(buffer, n); }
    // The result has its own position. This reader has already moved past the nested bits, so
    // reading the result to the end or not at all changes nothing here.
    IQVMessageReader* ReadMessage() override { return NestedMessage(reader_); }
    std::uint32_t ReadString(char* buffer, std::uint32_t size) override { return reader_.ReadString(buffer, size); }
    std::uint32_t ReadWString(char16_t* buffer, std::uint32_t size) override {
        return reader_.ReadWString(buffer, size);
    }
    QVVector ReadCompressedPosition() override { return CompressedPositionFrom(reader_); }
    QVVector ReadPackedWorldPos() override { return PackedWorldPosFrom(reader_); }
    QVRotation ReadCompressedRotation() override { return CompressedRotationFrom(reader_); }
    // The layout depends on the family: 20 bits for saved games, otherwise a presence bit and a
    // replication id. A message must be read by the family kind that wrote it.
    CQVObject* ReadObject() override { return ObjectFrom(reader_); }
    QVRotation ReadYawByte() override;
    void* ReadIndexedHandle(IQVIndexedHandleTranslator* translator, void* context) override {
        return IndexedHandleFrom(reader_, translator, context);
    }
    void ReadCompressedAngles(float* a, float* b) override;
    // Looks in the client's timers for the client family and in the server's for the other two.
    CTimerNode* ReadTimer() override;
    std::uint32_t PeekBits(std::uint32_t n) override;
    std::uint64_t PeekBits64(std::uint32_t n) override;
    void PeekData(void* buffer, std::uint32_t n) override;
    IQVMessageReader* PeekMessage() override;
    std::uint32_t PeekString(char* buffer, std::uint32_t size) override;
    std::uint32_t PeekWString(char16_t* buffer, std::uint32_t size) override;
    QVVector PeekCompressedPosition() override;
    QVVector PeekPackedWorldPos() override;
    QVRotation PeekCompressedRotation() override;
    CQVObject* PeekObject() override;
    QVRotation PeekYawByte() override;
    void* PeekIndexedHandle(IQVIndexedHandleTranslator* translator, void* context) override;
    IQVMessageReader* CreateReader(const CPacketReader& reader) override;

    MessageFamily GetFamily() const { return family_; }
    // Gives the underlying reader itself and not a copy, so reading through it also moves the
    // typed reads. The message writer uses it to load a new reader and to copy a message's bits.
    CPacketReader& Packet() { return reader_; }
    const CPacketReader& Packet() const { return reader_; }

protected:
    CMessageReaderBase(MessageFamily family, const CPacketReader& reader) : family_(family), reader_(reader) {}
    // Protected and not virtual, so a reader cannot be deleted through this base. It is released
    // by Free, which each final class overrides to suit its own storage.
    ~CMessageReaderBase() = default;

private:
    // The pooled family of the readers this one makes: the saved-game
    // reader's sub-readers are server readers.
    MessageFamily PooledFamily() const {
        return family_ == MessageFamily::Client ? MessageFamily::Client : MessageFamily::Server;
    }
    // The argument may be reader_ itself or a peek's copy, so the body must advance only the
    // argument and leave reader_ alone.
    IQVMessageReader* NestedMessage(CPacketReader& from);
    QVVector CompressedPositionFrom(CPacketReader& from) const;
    QVVector PackedWorldPosFrom(CPacketReader& from) const;
    QVRotation CompressedRotationFrom(CPacketReader& from) const;
    CQVObject* ObjectFrom(CPacketReader& from) const;
    // Static because the translator and context come from the caller; neither the family nor a
    // hook table plays a part.
    static void* IndexedHandleFrom(CPacketReader& from, IQVIndexedHandleTranslator* translator, void* context);

    // Fixed for the reader's life, because the layout of object references and the choice of hooks
    // follow from it.
    const MessageFamily family_;
    CPacketReader reader_;
};

class CClientMessageReader final : public CMessageReaderBase {
public:
    explicit CClientMessageReader(const CPacketReader& reader) : CMessageReaderBase(MessageFamily::Client, reader) {}
    void Free() override;
};

// Also the kind that a saved-game reader makes for its sub-messages and nested messages.
class CServerMessageReader final : public CMessageReaderBase {
public:
    explicit CServerMessageReader(const CPacketReader& reader) : CMessageReaderBase(MessageFamily::Server, reader) {}
    void Free() override;
};

// On the engine heap, for saved games.
class CMessageReader final : public CMessageReaderBase {
public:
    explicit CMessageReader(const CPacketReader& reader) : CMessageReaderBase(MessageFamily::Saved, reader) {}
    ~CMessageReader() = default;
    void Free() override;
};

// The engine's message writers: one CPacketWriter with the typed operations
// of IQVMessageWriter on top. The three classes differ only in their family
// (how objects, world positions and the readers they make are resolved) and
// in where their storage goes back to.
#pragma once

#include "net/messages/message_hooks.h"
#include "net/packets/packet_writer.h"
#include "qv_message.h"

class CMessageWriterBase : public IQVMessageWriter {
public:
    void Reset() override { writer_.Reset(); }
    IQVMessageReader* Read() override;
    std::uint32_t Size() override { return writer_.GetBitCount(); }
    QVResult WriteBits(std::uint32_t value, std::uint32_t n) override;
    QVResult WriteBits64(std::uint32_t low, std::uint32_t high, std::uint32_t n) override;
    QVResult WriteData(const void* bytes, std::uint32_t n) override;
    QVResult WriteMessage(IQVMessageReader* reader) override;
    QVResult WriteMessageRaw(IQVMessageReader* reader) override;
    QVResult WriteString(const char* text) override;
    QVResult WriteWString(const char16_t* text) override;
    QVResult WriteCompressedPosition(const QVVector& position) override;
    QVResult WritePackedWorldPos(const QVVector& position) override;
    QVResult WriteCompressedRotation(const QVRotation& rotation) override;
    QVResult WriteObject(CQVObject* object) override;
    QVResult WriteYawByte(const QVRotation& rotation) override;
    QVResult WriteIndexedHandle(IQVIndexedHandleTranslator* translator, void* handle) override;
    QVResult WriteTimer(CTimerNode* timer) override;
    QVResult WriteCompressedAngles(float a, float b) override;
    bool IsEmpty() override { return writer_.IsEmpty(); }

    MessageFamily GetFamily() const { return family_; }
    CPacketWriter& Packet() { return writer_; }

protected:
    explicit CMessageWriterBase(MessageFamily family) : family_(family) {}
    ~CMessageWriterBase() = default;

private:
    const MessageFamily family_;
    CPacketWriter writer_;
};

class CClientMessageWriter final : public CMessageWriterBase {
public:
    CClientMessageWriter() : CMessageWriterBase(MessageFamily::Client) {}
    void Free() override;
};

class CServerMessageWriter final : public CMessageWriterBase {
public:
    CServerMessageWriter() : CMessageWriterBase(MessageFamily::Server) {}
    void Free() override;
};

// On the engine heap, for saved games.
class CMessageWriter final : public CMessageWriterBase {
public:
    CMessageWriter() : CMessageWriterBase(MessageFamily::Saved) {}
    ~CMessageWriter() = default;
    void Free() override;
};

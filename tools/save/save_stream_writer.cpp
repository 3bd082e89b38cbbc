#include "tools/save/save_stream_writer.h"

#include <cstring>

SaveStreamWriter& SaveStreamWriter::U8(std::uint8_t value) {
    bytes_.push_back(value);
    return *this;
}
SaveStreamWriter& SaveStreamWriter::U16(std::uint16_t value) {
    U8(static_cast<std::uint8_t>(value));
    return U8(static_cast<std::uint8_t>(value >> 8));
}
SaveStreamWriter& SaveStreamWriter::U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value));
    return U16(static_cast<std::uint16_t>(value >> 16));
}
SaveStreamWriter& SaveStreamWriter::F32(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return U32(bits);
}
SaveStreamWriter& SaveStreamWriter::String(const std::string& text) {
    return StringWithCount(static_cast<std::uint16_t>(text.size()), text);
}
SaveStreamWriter& SaveStreamWriter::StringWithCount(std::uint16_t count, const std::string& text) {
    U16(count);
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
}
SaveStreamWriter& SaveStreamWriter::Raw(const std::vector<std::uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}
void SaveStreamWriter::PutU32At(std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

SaveStreamWriter& SaveStreamWriter::Head(std::uint32_t version) {
    U32(version).U8(0);
    // The list of all timers: one timer (its 45-byte record), no
    // children, the game timer as reference 0, then one root, reference 0.
    U32(1);
    U32(0).U32(0).F32(0.0f).U32(0);  // saved index, frame time in ms and seconds, total ms
    U32(0).U32(0).U32(0).U32(0);     // total seconds and carry, two doubles
    U32(1).U32(1).U32(0).U32(100);   // scale 1/1, steps 0 to 100 ms
    U8(0);                           // not paused
    U32(0);                          // children
    U32(0);         // the game timer
    U32(1).U32(0);  // the roots
    return U8(0);
}

SaveStreamWriter& SaveStreamWriter::ObjectRecord(const Record& record) {
    const std::size_t start = Pos();
    U32(0).U32(0);
    String(record.className).U8(0).U32(0).U32(0);
    for (float value : record.pos) F32(value);
    F32(1.0f);
    F32(0).F32(0).F32(0).F32(1);
    U32(0).String("").String("");
    F32(0.0f);  // next update
    U8(0).U8(0);  // blocking priority, no effect message
    U8(255).U8(255).U8(255).U8(255);
    for (int i = 0; i < 3; ++i) F32(0);
    F32(30.0f);
    for (int i = 0; i < 3; ++i) F32(0);
    F32(5.0f);
    for (int i = 0; i < 3; ++i) F32(0);
    F32(1000000.0f);
    U32(0);
    U32(0xFFFFFFFF);  // no timer
    U8(0);            // no client
    const std::size_t gameData = Pos();
    U32(record.gameDataBits).Raw(record.gameData).U32(record.marker);
    if (record.patchPositions) {
        PutU32At(start, static_cast<std::uint32_t>(Pos()));
        PutU32At(start + 4, static_cast<std::uint32_t>(gameData));
    }
    return *this;
}

SaveStreamWriter& SaveStreamWriter::EmptyBlocks(std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) U16(0).U16(0);
    return U8(0);
}

// A field-by-field writer of the saved-game stream, for hand-made and
// damaged saves in tests and fuzz seeds. It knows the layout's fields but
// checks nothing: counts, positions and markers are what the caller says.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SaveStreamWriter {
public:
    std::vector<std::uint8_t>& Bytes() { return bytes_; }
    std::size_t Pos() const { return bytes_.size(); }

    SaveStreamWriter& U8(std::uint8_t value);
    SaveStreamWriter& U16(std::uint16_t value);
    SaveStreamWriter& U32(std::uint32_t value);
    SaveStreamWriter& F32(float value);
    // The u16-count form; the count may be given apart from the text.
    SaveStreamWriter& String(const std::string& text);
    SaveStreamWriter& StringWithCount(std::uint16_t count, const std::string& text);
    SaveStreamWriter& Raw(const std::vector<std::uint8_t>& bytes);
    void PutU32At(std::size_t at, std::uint32_t value);

    // Version, global-state flag 0, the timer block of a side holding only
    // its game timer, no variables.
    SaveStreamWriter& Head(std::uint32_t version = 2002);
    // One record of a plain object (type 0) of the class, without a timer,
    // type state or client, with the game-data bits given; its two positions
    // are filled in unless told otherwise.
    struct Record {
        std::string className = "Crate";
        float pos[3] = {0, 0, 0};
        std::vector<std::uint8_t> gameData;
        std::uint32_t gameDataBits = 0;
        std::uint32_t marker = 0xABCDEFAF;
        bool patchPositions = true;
    };
    SaveStreamWriter& ObjectRecord(const Record& record);
    // Empty attachment and interlink blocks for each of count objects, then
    // the end byte.
    SaveStreamWriter& EmptyBlocks(std::uint32_t count);

private:
    std::vector<std::uint8_t> bytes_;
};

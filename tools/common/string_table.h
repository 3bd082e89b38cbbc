// A table of NUL-terminated texts that stores each distinct text once, for
// the writers of formats that refer to names by their offset in one table.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class StringTable {
public:
    // The offset of the text in the table, added when it is new.
    std::uint32_t Add(const std::string& text) {
        const auto found = offsets_.find(text);
        if (found != offsets_.end()) return found->second;
        const auto offset = static_cast<std::uint32_t>(bytes_.size());
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        bytes_.push_back(0);
        offsets_.emplace(text, offset);
        return offset;
    }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::map<std::string, std::uint32_t> offsets_;
};

/*
 * Finds one value in INI text by scanning from the top on each call, with nothing cached.
 * os_GetProfileString loads the whole file, decodes it to UTF-16 and passes it to
 * profile_FindValue, which takes one line at a time and tracks whether it is inside the wanted
 * section. Lines, names and values are views into the decoded text until the match is copied out.
 * A missing argument, an unreadable file or an absent key all end in the default.
 */
#include "core/base/profile.h"

#include "core/os/profile_local_file.h"
#include "core/base/wide_text.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; }

std::u16string_view Trim(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::u16string_view StripQuotes(std::u16string_view value) {
    // The size test keeps a lone quote from counting as both opening and closing mark. One pair is
    // removed, after trimming, so blanks inside the quotes survive.
    if (value.size() >= 2 && value.front() == value.back() && (value.front() == u'"' || value.front() == u'\'')) {
        value.remove_prefix(1);
        value.remove_suffix(1);
    }
    return value;
}

// The next line of the text (without its end), advancing position.
std::u16string_view NextLine(std::u16string_view text, std::size_t& position) {
    const std::size_t start = position;
    while (position < text.size() && text[position] != u'\n' && text[position] != u'\r') ++position;
    const std::u16string_view line = text.substr(start, position - start);
    // CR, LF and CR LF each count as one line end.
    if (position < text.size() && text[position] == u'\r') ++position;
    if (position < text.size() && text[position] == u'\n') ++position;
    return line;
}

}  // namespace

std::u16string profile_DecodeText(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string text;
        text.reserve((bytes.size() - 2) / 2);
        // An odd last byte has no partner and is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        }
        return text;
    }
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
        bytes.remove_prefix(3);
    }
    return WideFromUtf8(bytes);
}

bool profile_FindValue(std::u16string_view text, std::u16string_view section, std::u16string_view key,
                       std::u16string* value) {
    section = Trim(section);
    key = Trim(key);
    std::size_t position = 0;
    bool inSection = false;
    while (position < text.size()) {
        const std::u16string_view line = Trim(NextLine(text, position));
        // A semicolon starts a comment only at the front of a line: "a=1 ;x" has the value "1 ;x".
        if (line.empty() || line.front() == u';') continue;
        if (line.front() == u'[') {
            // Only the first section of a name counts.
            if (inSection) return false;
            std::u16string_view name = line.substr(1);
            const std::size_t close = name.find(u']');
            // Without a closing bracket the rest of the line is the name.
            if (close != std::u16string_view::npos) name = name.substr(0, close);
            inSection = WideEqualNoCase(Trim(name), section);
            continue;
        }
        // Keys above the first section header are never matched.
        if (!inSection) continue;
        const std::size_t equals = line.find(u'=');
        // With no '=' the whole line is the name, and a match gives an empty value.
        const std::u16string_view name = Trim(line.substr(0, equals));
        if (!WideEqualNoCase(name, key)) continue;
        const std::u16string_view found =
            equals == std::u16string_view::npos ? std::u16string_view() : StripQuotes(Trim(line.substr(equals + 1)));
        if (value) value->assign(found);
        return true;
    }
    return false;
}

std::uint32_t os_GetProfileString(const char16_t* section, const char16_t* key, const char16_t* defaultValue,
                                  char16_t* buffer, std::uint32_t size, const char* file) {
    if (!buffer || size == 0) return 0;
    std::u16string value;
    bool found = false;
    std::string bytes;
    if (section && key && LocalReadWholeFile(file, &bytes)) {
        // The decoded text is a temporary that lives until this statement ends, which suffices
        // because the value is copied.
        found = profile_FindValue(profile_DecodeText(bytes), section, key, &value);
    }
    // A key that is present but empty stays empty and does not take the default.
    if (!found) value = defaultValue ? defaultValue : u"";
    WideStrcpy(buffer, value.c_str(), size);
    return static_cast<std::uint32_t>(WideStrlen(buffer));
}

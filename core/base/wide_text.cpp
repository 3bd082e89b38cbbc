/*
 * Converts between UTF-8 and UTF-16 one code point at a time: a decoder reads a point, turning
 * malformed input into U+FFFD, and an encoder writes it in the other form. The buffer and string
 * conversions share these steps and differ only in how they store the result. The buffer versions
 * test the room for a whole encoded point before writing any of it. Small helpers for measuring,
 * copying and comparing wide text sit beside them.
 */
#include "core/base/wide_text.h"

#include <cstdint>
#include <cstring>

#include "core/base/text_chars.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Decodes one code point at text[i], advancing i; malformed input yields
// U+FFFD and consumes one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) return lead;
    int extra;
    char32_t point;
    char32_t minimum;
    // The lead byte's top bits tell how many bytes follow, and its low bits start the point. The
    // minimum is the smallest point that needs this length, used below to reject overlong forms.
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        point = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        point = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        point = lead & 0x07;
        minimum = 0x10000;
    } else {
        // A continuation byte without a lead (0x80 to 0xBF) or a byte from 0xF8 up cannot start a
        // sequence.
        return kReplacement;
    }
    if (i + static_cast<std::size_t>(extra) > text.size()) return kReplacement;
    for (int k = 0; k < extra; ++k) {
        const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        // The index still stands just after the lead, so the following bytes are decoded afresh:
        // C3 41 gives U+FFFD and then 'A'.
        if ((next & 0xC0) != 0x80) return kReplacement;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        point = (point << 6) | (next & 0x3F);
    }
    // C0 80 would decode to 0, below the minimum 0x80, and is refused. Surrogate values are
    // refused too, since they would put lone halves into the UTF-16 output.
    if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return kReplacement;
    i += static_cast<std::size_t>(extra);
    return point;
}

// Decodes one code point of UTF-16 at text[i], advancing i.
char32_t DecodeUtf16(std::u16string_view text, std::size_t& i) {
    const char32_t unit = text[i++];
    if (IsHighSurrogate(unit)) {
        // A high half without a low one consumes only itself, so the unit after it is still
        // decoded.
        if (i < text.size() && IsLowSurrogate(text[i])) {
            const char32_t low = text[i++];
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        return kReplacement;
    }
    if (IsLowSurrogate(unit)) return kReplacement;
    return unit;
}

// The output needs room for two units. The decoders yield at most 0x10FFFF, which leaves 20 bits
// after the subtraction, ten for each half.
std::size_t EncodeUtf16(char32_t point, char16_t* out) {
    if (point < 0x10000) {
        out[0] = static_cast<char16_t>(point);
        return 1;
    }
    point -= 0x10000;
    out[0] = static_cast<char16_t>(0xD800 + (point >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (point & 0x3FF));
    return 2;
}

// The output needs room for four bytes. Six bits go into each continuation byte and the rest into
// the lead, so 0x20AC becomes E2 82 AC.
std::size_t EncodeUtf8(char32_t point, char* out) {
    if (point < 0x80) {
        out[0] = static_cast<char>(point);
        return 1;
    }
    if (point < 0x800) {
        out[0] = static_cast<char>(0xC0 | (point >> 6));
        out[1] = static_cast<char>(0x80 | (point & 0x3F));
        return 2;
    }
    if (point < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (point >> 12));
        out[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (point & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (point >> 18));
    out[1] = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (point & 0x3F));
    return 4;
}

}  // namespace

std::size_t WideStrlen(const char16_t* text) {
    if (!text) return 0;
    std::size_t length = 0;
    while (text[length]) ++length;
    return length;
}

char16_t* WideStrcpy(char16_t* destination, const char16_t* source, std::size_t size) {
    if (!destination || size == 0) return nullptr;
    std::size_t i = 0;
    if (source) {
        for (; i < size - 1 && source[i]; ++i) destination[i] = source[i];
        // A cut between the halves of a pair would leave a lone surrogate.
        if (i > 0 && source[i] && IsHighSurrogate(destination[i - 1])) --i;
    }
    // Starting at i also clears a high half that was copied and then dropped by the step back
    // above.
    for (std::size_t k = i; k < size; ++k) destination[k] = 0;
    return destination;
}

bool WideEqualNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (txt_AsciiUpper(a[i]) != txt_AsciiUpper(b[i])) return false;
    }
    return true;
}

int WideFromUtf8(char16_t* destination, std::size_t size, const char* source) {
    if (!destination || size == 0) return -1;
    destination[0] = 0;
    if (!source) return 0;
    const std::string_view text(source);
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        char16_t units[2];
        const std::size_t count = EncodeUtf16(DecodeUtf8(text, i), units);
        // Counts the whole point, so a pair is never split: with size 3 and one unit used, a pair
        // needs 1 + 2 > 2 and the text ends after that unit.
        if (used + count > size - 1) {
            destination[used] = 0;
            return -1;
        }
        for (std::size_t k = 0; k < count; ++k) destination[used++] = units[k];
    }
    destination[used] = 0;
    return static_cast<int>(used);
}

int WideToUtf8(char* destination, std::size_t size, const char16_t* source) {
    if (!destination || size == 0) return -1;
    destination[0] = 0;
    if (!source) return 0;
    const std::u16string_view text(source);
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        char bytes[4];
        const std::size_t count = EncodeUtf8(DecodeUtf16(text, i), bytes);
        if (used + count > size - 1) {
            destination[used] = 0;
            return -1;
        }
        std::memcpy(destination + used, bytes, count);
        used += count;
    }
    destination[used] = 0;
    return static_cast<int>(used);
}

std::u16string WideFromUtf8(std::string_view text) {
    std::u16string result;
    // Enough for the whole result, since no byte yields more than one unit: four bytes make at
    // most two.
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char16_t units[2];
        const std::size_t count = EncodeUtf16(DecodeUtf8(text, i), units);
        result.append(units, count);
    }
    return result;
}

std::string WideToUtf8(std::u16string_view text) {
    std::string result;
    // Only a starting size: one unit can take up to three bytes, so the string may still grow.
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char bytes[4];
        const std::size_t count = EncodeUtf8(DecodeUtf16(text, i), bytes);
        result.append(bytes, count);
    }
    return result;
}

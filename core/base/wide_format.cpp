/*
 * Walks a UTF-16 format once, sending plain units and converted arguments to a sink that drops
 * whatever exceeds the buffer. Cut output is not an error: the result is the number of units kept.
 * Numbers are formatted as narrow text first and then widened.
 */
#include "core/base/wide_format.h"

#include <cstdio>

#include "core/base/wide_text.h"

namespace {

class WideSink {
public:
    // The size must be at least 1, or last_ would wrap; WideVformat refuses 0 beforehand. Index
    // last_ is kept for the terminator, so size 8 holds 7 units.
    WideSink(char16_t* buffer, std::size_t size) : buffer_(buffer), last_(size - 1) {}

    void Put(char16_t unit) {
        if (used_ < last_) buffer_[used_++] = unit;
    }
    void PutWide(const char16_t* text) {
        for (; text && *text; ++text) Put(*text);
    }
    void PutNarrow(const char* text) {
        if (!text || used_ >= last_) return;
        const int written = WideFromUtf8(buffer_ + used_, last_ - used_ + 1, text);
        if (written > 0) used_ += static_cast<std::size_t>(written);
        // On -1 the converter has kept and terminated the part that fits, so its length is
        // measured to move used_ past it.
        if (written < 0) used_ += WideStrlen(buffer_ + used_);
    }
    template <class Number>
    void PutNumber(const char* format, Number value) {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        PutNarrow(text);
    }
    std::size_t Finish() {
        buffer_[used_] = 0;
        return used_;
    }

private:
    char16_t* buffer_;
    std::size_t last_;
    std::size_t used_ = 0;
};

}  // namespace

int WideVformat(char16_t* buffer, std::size_t size, const char16_t* format, va_list arguments) {
    if (!buffer || size == 0) return -1;
    WideSink sink(buffer, size);
    for (const char16_t* at = format; at && *at; ++at) {
        if (*at != u'%') {
            sink.Put(*at);
            continue;
        }
        const char16_t* const start = at;
        // The second unit is read only when the first is 'h', so a format ending in '%' is not
        // read past its terminator.
        const bool narrow = at[1] == u'h' && at[2] == u's';
        if (narrow) at += 1;
        switch (at[1]) {
            case u'%': sink.Put(u'%'); break;
            case u's':
                if (narrow) {
                    sink.PutNarrow(va_arg(arguments, const char*));
                } else {
                    sink.PutWide(va_arg(arguments, const char16_t*));
                }
                break;
            // A char16_t passed through "..." is promoted to int, so it must be fetched as one.
            case u'c': sink.Put(static_cast<char16_t>(va_arg(arguments, int))); break;
            case u'd': sink.PutNumber("%d", va_arg(arguments, int)); break;
            case u'u': sink.PutNumber("%u", va_arg(arguments, unsigned)); break;
            case u'x': sink.PutNumber("%x", va_arg(arguments, unsigned)); break;
            case u'f': sink.PutNumber("%f", va_arg(arguments, double)); break;
            default:
                // Not ours: copied as it stands, no argument taken.
                sink.Put(*start);
                // Only the '%' is consumed, and what follows is read as plain text: "%5d" comes
                // out unchanged.
                at = start;
                continue;
        }
        ++at;
    }
    return static_cast<int>(sink.Finish());
}

int WideFormat(char16_t* buffer, std::size_t size, const char16_t* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int written = WideVformat(buffer, size, format, arguments);
    va_end(arguments);
    return written;
}

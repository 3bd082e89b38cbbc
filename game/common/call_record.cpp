/*
 * Formats each call into one line, keeping the first 256 and only counting the rest.
 */
#include "game/common/call_record.h"

#include <cstdarg>
#include <cstdio>

void CCallRecord::Add(const char* format, ...) {
    if (keptLines_ >= kMaxLines) {
        ++dropped_;
        return;
    }
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    kept_ += line;
    kept_ += '\n';
    ++keptLines_;
}

const char* CCallRecord::Text() {
    // Rebuilt from the kept lines each time, so the closing count never piles up.
    text_ = kept_;
    if (dropped_ > 0) {
        char line[48];
        std::snprintf(line, sizeof(line), "(%u more calls)\n", dropped_);
        text_ += line;
    }
    return text_.c_str();
}
